/*
 * Puts the content of a chart, an energy print, a list, a grid or a picture-like control on the
 * clipboard as a picture or as text. TypeName turns the source into a kind name, and that name
 * decides which options are enabled, which format is the default and which branch of CopyObject
 * runs. The dialog path goes from ObjectToCopy, which stores the source, to OK_Click, which copies
 * it in the chosen format. QuickCopy goes straight to CopyObject with the default format.
 */
#include "app/charttools/frmCopySpecial.h"

#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/chart/modFlexGrid.h"
#include "app/charttools/ChartTools.h"
#include "app/charttools/clsDavivuZozar.h"
#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/document/modMain.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/SizerContainer.h"

namespace {
// These codes, the captions below and optCopyAs share one index: option 3 is "Windows Enhanced
// Metafile" and copies as format 14. Reorder all of them together, as ObjectToCopy also enables
// the options by index.
const int kFormats[5] = {2, 8, 3, 14, 1};
const char* kCaptions[5] = {"Windows Bitmap", "Device Independant Bitmap", "Windows Metafile",
                            "Windows Enhanced Metafile", "Text (for pasting into spreadsheets, etc.)"};
}  // namespace

frmCopySpecial::frmCopySpecial() : ChartDialog("frmCopySpecial", "Copy Special...") {
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < 5; ++i) {
        optCopyAs[i] = new QRadioButton(kCaptions[i], this);
        optCopyAs[i]->setObjectName(QString("optCopyAs%1").arg(i));
        layout->addWidget(optCopyAs[i]);
        // The handler reads chkIncludeHeaders, which is created only after this loop, so no option
        // may be checked before then.
        connect(optCopyAs[i], &QRadioButton::toggled, this,
                [this] { chkIncludeHeaders->setEnabled(ChosenFormat() == 1); });
    }
    chkIncludeHeaders = new QCheckBox("Include column and row headers", this);
    chkIncludeHeaders->setObjectName("chkIncludeHeaders");
    layout->addWidget(chkIncludeHeaders);
    AddButtons(layout);
    // Checking the first option fires the handler above, which switches the headers box off
    // because format 2 is not text.
    optCopyAs[0]->setChecked(true);
}

std::string frmCopySpecial::TypeName(const Source& o) {
    // A print wins over a control when a source holds both. CopyObject relies on these names for
    // its static casts, so a name may be returned only after the matching dynamic_cast has
    // succeeded.
    if (o.print) return "clsDavivuZozar";
    if (!o.control) return "";
    if (dynamic_cast<chart::Chart2D*>(o.control)) return "Chart2D";
    if (dynamic_cast<ui::ListBox*>(o.control)) return "ListBox";
    if (dynamic_cast<ui::ListView*>(o.control)) return "ListView";
    if (dynamic_cast<grid::FlexGrid*>(o.control)) return "VSFlexGrid";
    if (dynamic_cast<charttools::PictureBox*>(o.control)) return "PictureBox";
    if (dynamic_cast<ui::SizerContainer*>(o.control)) return "ElasticOne";
    return "";
}

int frmCopySpecial::DefaultFormat(const std::string& t) {
    if (t == "Chart2D") return 14;
    if (t == "ListBox" || t == "ListView" || t == "VSFlexGrid") return 1;
    return 2;
}

int frmCopySpecial::ChosenFormat() const {
    for (int i = 0; i < 5; ++i)
        if (optCopyAs[i]->isChecked()) return kFormats[i];
    return 0;
}

void frmCopySpecial::ChooseFormat(int format) {
    // A format that is not in kFormats leaves the current choice as it was.
    for (int i = 0; i < 5; ++i)
        if (kFormats[i] == format) optCopyAs[i]->setChecked(true);
    // Needed besides the toggled handler, because checking an option that is already checked emits
    // no signal.
    chkIncludeHeaders->setEnabled(ChosenFormat() == 1);
}

void frmCopySpecial::ObjectToCopy(const Source& object) {
    if (object.empty()) {
        Hide();
        ui::prompts().MsgBox("No object selected!", ui::mb::Exclamation, "Error");
        return;
    }
    object_ = object;
    const std::string t = TypeName(object);
    // The two metafile options need both pictures and dib. A grid passes true, false, true, so
    // only the bitmap and text options are enabled, while a chart gets all five.
    auto enable = [&](bool pictures, bool dib, bool text, bool headers) {
        optCopyAs[0]->setEnabled(pictures);
        optCopyAs[1]->setEnabled(dib);
        optCopyAs[2]->setEnabled(pictures && dib);
        optCopyAs[3]->setEnabled(pictures && dib);
        optCopyAs[4]->setEnabled(text);
        (void)headers;
    };
    if (t == "Chart2D") enable(true, true, true, false);
    else if (t == "clsDavivuZozar" || t == "PictureBox" || t == "ElasticOne") enable(true, true, false, false);
    else if (t == "ListBox" || t == "ListView") enable(false, false, true, false);
    else if (t == "VSFlexGrid") enable(true, false, true, true);
    ChooseFormat(DefaultFormat(t));
}

void frmCopySpecial::QuickCopy(const Source& object) { CopyObject(object, DefaultFormat(TypeName(object))); }

void frmCopySpecial::OK_Click() {
    cancelled_ = false;
    Hide();
    CopyObject(object_, ChosenFormat());
}

std::string frmCopySpecial::ObjectText(const Source& o) {
    std::string text;
    modMain::ProgressScope progress(this, "Copying data to clipboard...");
    // Runs one series or one row and drops its exception, so a failing one does not lose the rest.
    // Text it had appended before failing stays in the result.
    auto step = [](auto&& fn) {
        try {
            fn();
        } catch (const std::exception&) {
        }
    };
    if (auto* c = dynamic_cast<chart::Chart2D*>(o.control)) {
        for (int g = 1; g <= 2; ++g) {
            const chart::ChartGroup& group = c->ChartGroups(g);
            const int n = group.Data().NumSeries();
            for (int s = 1; s <= n; ++s) {
                step([&] {
                    // Leaves only this step, so a series that is not shown adds no text but still
                    // advances the progress.
                    if (group.SeriesDisplay(s) != chart::display::Show) return;
                    text += c->Header().Text() + "\r\n";
                    // A series beyond the last label gets an empty line, which keeps the header,
                    // label and values layout the same for each series.
                    text += (s <= group.SeriesLabels().Count() ? group.SeriesLabels().Item(s).Text() : "") + "\r\n";
                    for (double y : group.Data().YValues(s))
                        text += modFormatting::FormatNumberText(Variant(y), -1, -2, -2, -2, 1e308, "") + "\r\n";
                });
                // The percentage starts again for each group: the first of 4 series gives 25, the
                // last gives 100.
                modMain::ProgressValue(static_cast<float>(s) / static_cast<float>(n) * 100.f);
            }
        }
    } else if (auto* l = dynamic_cast<ui::ListBox*>(o.control)) {
        // List box rows count from 0, whereas list view rows and columns below count from 1.
        for (int i = 0; i < l->ListCount(); ++i) text += l->List(i) + "\r\n";
    } else if (auto* v = dynamic_cast<ui::ListView*>(o.control)) {
        for (int c = 1; c <= v->ColumnCount(); ++c) text += v->ColumnText(c) + "\t";
        text += "\r\n";
        for (int i = 1; i <= v->ItemCount(); ++i) {
            step([&] {
                text += v->ItemText(i) + "\t";
                // The item text fills the first column, so 3 columns leave sub-items 1 and 2 to
                // add. Each cell is followed by a tab, the last one too.
                for (int s = 1; s < v->ColumnCount(); ++s) text += v->SubItem(i, s) + "\t";
                text += "\r\n";
            });
        }
    }
    return text;
}

void frmCopySpecial::CopyObject(const Source& o, int format) {
    try {
        // The clipboard is emptied before the format is checked, so a refused or failed copy has
        // already discarded what was there.
        ui::clipboard::Clear();
        const std::string t = TypeName(o);
        const bool picture = format == 2 || format == 8 || format == 3 || format == 14;
        if (t == "Chart2D") {
            if (format == 1)
                ui::clipboard::SetText(ObjectText(o));
            else if (picture)
                charttools::PutChartOnClipboard(*static_cast<chart::Chart2D*>(o.control), format);
        } else if (t == "clsDavivuZozar") {
            if (!picture) throw RuntimeError(vberr::InvalidPropertyValue);
            o.print->CopyToClipboard(format);
        } else if (t == "ListBox" || t == "ListView") {
            if (format != 1) throw RuntimeError(vberr::InvalidPropertyValue);
            ui::clipboard::SetText(ObjectText(o));
        } else if (t == "VSFlexGrid") {
            auto& g = *static_cast<grid::FlexGrid*>(o.control);
            // The headers box counts for grid text alone, and QuickCopy reads it too. Any other
            // format copies the grid's picture.
            if (format == 1)
                modFlexGrid::CopyGridText(g, chkIncludeHeaders->isChecked());
            else
                modFlexGrid::CopyGridPicture(g, false);
        } else if (t == "PictureBox" || t == "ElasticOne") {
            if (!picture) throw RuntimeError(vberr::InvalidPropertyValue);
            QImage image(o.control->size(), QImage::Format_RGB32);
            // A new QImage holds undefined pixels, so the white fill gives a clean ground wherever
            // the control paints nothing.
            image.fill(Qt::white);
            o.control->render(&image);
            charttools::PutPictureOnClipboard(image, format);
        } else {
            throw RuntimeError(vberr::InvalidPropertyValue);
        }
    } catch (const std::exception&) {
        ui::prompts().Beep();
    }
}
