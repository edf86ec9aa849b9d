#pragma once
// "Copy Special...": copies a chart, an energy print, a list box, a list
// view, a grid or a picture-like control to the clipboard in a format the
// user picks; QuickCopy does the same in the object's default format. The
// old metafile formats give SVG beside a bitmap.
#include <string>

#include "app/charttools/ChartDialog.h"
#include "app/document/CommandProtocols.h"

class QCheckBox;
class QRadioButton;
class QWidget;
namespace charttools {
class clsDavivuZozar;
}

class frmCopySpecial : public charttools::ChartDialog, public protocol::ObjectToCopyMember {
public:
    // What can be copied: a control, or an energy print (which owns no window).
    struct Source {
        QWidget* control = nullptr;
        charttools::clsDavivuZozar* print = nullptr;
        bool empty() const { return !control && !print; }
    };

    frmCopySpecial();
    // Stores the object, adapts the options to its kind and chooses its default format.
    void ObjectToCopy(const Source& object);
    // The menus' form of ObjectToCopy: a control.
    void setObjectToCopy(QWidget* control) override { ObjectToCopy(Source{control, nullptr}); }
    // Copies at once in the object's default format.
    void QuickCopy(const Source& object);
    // The kind's name: "Chart2D", "clsDavivuZozar", "ListBox", "ListView",
    // "VSFlexGrid", "PictureBox", "ElasticOne" or "" for anything else.
    static std::string TypeName(const Source& object);
    static int DefaultFormat(const std::string& typeName);
    // The clipboard format of the chosen option (2, 8, 3, 14, 1), 0 for none.
    int ChosenFormat() const;
    void ChooseFormat(int format);
    // The text a chart, list box or list view copies as.
    std::string ObjectText(const Source& object);
    // Copies in a format; a format the kind does not offer, or a failure, beeps.
    void CopyObject(const Source& object, int format);

    QRadioButton* optCopyAs[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    QCheckBox* chkIncludeHeaders = nullptr;

protected:
    void OK_Click() override;

private:
    Source object_;
};
