#pragma once
// Shared helpers of the chart tools' tests: a document host that records
// progress and the popup menu, chart services over the open document, and
// profiles to work on.
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "app/chart/modChart.h"
#include "app/charttools/testing/ViewTestServices.h"
#include "app/document/DocumentHost.h"
#include "app/document/modMain.h"
#include "app/document/Protocols.h"
#include "app/model/clsLoadshape.h"
#include "platform/chart/ChartPainter.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/Forms.h"

namespace charttest {

using viewtest::host;
using viewtest::TestHost;

// Hourly profile of `days` days from the start, values 10, 11, ...
inline clsLoadshapeRef makeProfile(const std::string& title, double start = oledate::DateSerial(2010, 1, 1),
                                   int days = 1, int32_t rate = 3600) {
    auto p = std::make_shared<clsLoadshape>();
    p->Title1 = title;
    p->SampleRate(rate);
    p->MeasurementType(MeasurementTypeCode::BeginningOfInterval);
    p->StartTime(start);
    const int n = days * 86400 / rate;
    for (int i = 0; i < n; ++i) p->AppendData(10 + i % 24);
    return p;
}

// A pane that counts the data broadcasts it hears and keeps the last one's size.
struct Listener : ui::Form, role::Pane, protocol::UpdateDataMember {
    void UpdateData(const ProfileSet& Loadshapes) override {
        ++calls;
        last = Loadshapes.Count();
    }
    int calls = 0;
    long last = 0;
};

// How many pixels of the chart, drawn at its size, have the colour.
inline int pixelsOf(const chart::Chart& c, QRgb colour) {
    const QImage img = chart::RenderImage(c).convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == colour;
    return n;
}

// A clean document and host.
inline void freshDocument() { viewtest::freshDocument(); }

}  // namespace charttest
