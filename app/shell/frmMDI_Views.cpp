// The views in the window: the active one and the list, the display mode,
// opening views and tools, and the arrangement kept between runs.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <charconv>

#include "app/shell/frmMDI.h"
#include "app/core/modCommand.h"
#include "app/model/clsLoadshape.h"
#include "app/document/CommandProtocols.h"
#include "app/document/FormRegistry.h"
#include "app/shell/modForm.h"
#include "app/document/modMain.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Twips.h"

namespace {

// Shortest text of a float that reads back to the same value.
std::string floatText(float v) {
    // Without a format, to_chars writes the shortest form, which for a float fits easily in 32
    // characters. It uses a point whatever the locale, so the text never contains the comma that
    // separates the fields of the arrangement.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminating zero, so the end comes from r.ptr.
    return std::string(buf, r.ptr);
}

bool isKnownView(const std::string& name) { return formreg::Views().IndexOf(name) >= 0; }

// Gives null for a form that has no parent or whose parent is not an MDI frame; Views relies on
// this to pass over other forms.
QMdiSubWindow* frameOf(ui::Form* view) { return qobject_cast<QMdiSubWindow*>(view->parentWidget()); }

}  // namespace

ui::Form* frmMDI::ActiveForm() const {
    QMdiSubWindow* w = mdiArea->activeSubWindow();
    if (!w) {
        // With no frame active at the moment, the most recently activated one stands in; it is the
        // last in this order.
        auto list = mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
        if (list.isEmpty()) return nullptr;
        w = list.back();
    }
    return dynamic_cast<ui::Form*>(w->widget());
}

// Returns a list of its own, so callers can unload forms while walking it.
std::vector<ui::Form*> frmMDI::Views() const {
    std::vector<ui::Form*> out;
    for (ui::Form* f : ui::Forms())
        if (f != this && frameOf(f) && frameOf(f)->mdiArea() == mdiArea) out.push_back(f);
    return out;
}

int frmMDI::WindowDisplayMode() const {
    if (displayItems_[2]->isChecked()) return 2;
    if (displayItems_[1]->isChecked()) return 1;
    return 0;
}

// Mode 0 keeps one view, 1 allows several windows and 2 shows tabs. The check marks are set first,
// since WindowDisplayMode reads the mode back from them.
void frmMDI::setWindowDisplayMode(int mode) {
    for (int i = 0; i < 3; ++i) displayItems_[i]->setChecked(i == mode);
    std::vector<ui::Form*> views = Views();
    if (mode == 0 && !views.empty()) {
        ui::Form* active = ActiveForm();
        for (ui::Form* v : views)
            if (v != active) ui::Unload(v);
    }
    mdiArea->setViewMode(mode == 2 ? QMdiArea::TabbedView : QMdiArea::SubWindowView);
    // After the switch: the area sets the frames' flags of its own in each mode.
    for (ui::Form* v : Views()) modForm::EnableSizeMenu(*v, mode != 2);
    // Index i runs over the four window items, which are usable in mode 1 alone.
    for (int i = 0; i < 4; ++i) action("mnuWindowSub(" + std::to_string(i) + ")")->setEnabled(mode == 1);
}

// Takes ownership of a newly created view and puts it in the window. The pointer is a reference
// because a view of the same name may already be open: the new form is then unloaded and the
// caller's pointer moved to the open one.
bool frmMDI::OpenView(ui::Form*& view, bool Refresh) {
    try {
        if (!dynamic_cast<role::View*>(view)) throw RuntimeError(vberr::MemberNotFound);
        // Taken before the new view gets its frame, so the list holds just the views that were
        // there already.
        std::vector<ui::Form*> existing = Views();
        for (ui::Form* f : existing) {
            if (f->Name() == view->Name()) {
                ui::Unload(view);
                view = f;
                mdiArea->setActiveSubWindow(frameOf(f));
                f->setFocus();
                return true;
            }
        }
        // Loading comes before mode 0 unloads the other views, so a load that throws leaves them
        // open.
        view->LoadForm();
        const int mode = WindowDisplayMode();
        if (mode == 0)
            for (ui::Form* f : existing) ui::Unload(f);
        QMdiSubWindow* sub = mdiArea->addSubWindow(view);
        // addSubWindow sets frames to delete themselves on close. That is turned off here, and the
        // next line ties the frame's life to the view's instead.
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(view, &QObject::destroyed, sub, [sub] { sub->deleteLater(); });
        // In mode 1 the first view opens maximized and the second and later ones at normal size;
        // in the other modes every view opens maximized.
        if (!(mode == 1 && !existing.empty()))
            sub->showMaximized();
        else
            sub->showNormal();
        // repaint draws at once, so the view is on screen before the profiles are added to it.
        if (Refresh) {
            sub->show();
            view->show();
            view->repaint();
        }
        if (mode == 2) modForm::EnableSizeMenu(*view, false);
        mdiArea->setActiveSubWindow(sub);
        const ProfileDocument& d = modMain::Document();
        if (d.Profiles.Count() > 0)
            if (auto* l = dynamic_cast<protocol::AddProfilesMember*>(view)) l->AddProfiles(d.Profiles);
        return true;
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
        return false;
    }
}

bool frmMDI::OpenViewByName(const std::string& name) {
    const formreg::Entry* e = formreg::Views().Find(name);
    if (!e) {
        NotAvailable(name);
        return false;
    }
    ui::Form* view = e->create();
    return OpenView(view, true);
}

bool frmMDI::NoProfileSelected(bool ShowMessage) { return modMain::NoProfileSelected(ShowMessage); }

// Creates the tool, hands it its profiles and shows it. False means an unknown name, no selected
// profile or a reported error.
bool frmMDI::OpenTool(const std::string& name) {
    const formreg::Entry* e = formreg::Tools().Find(name);
    if (!e) {
        NotAvailable(name);
        return false;
    }
    ui::Form* tool = nullptr;
    try {
        tool = e->create();
        if (NoProfileSelected(true)) {
            ui::Unload(tool);
            return false;
        }
        const ProfileDocument& d = modMain::Document();
        ProfileSet selected = modMain::SelectedProfiles();
        // Three tools work on every profile of the document. frmToolProfileMath does so when
        // exactly one is selected: with 12 profiles, selecting one passes 12, selecting two passes
        // 2.
        bool all = name == "frmToolShiftPeaks" || name == "frmToolForecast" || name == "frmToolReconciliation" ||
                   (name == "frmToolProfileMath" && selected.Count() == 1);
        if (auto* t = dynamic_cast<ProfileTool*>(tool)) t->setLoadshapes(all ? d.Profiles : selected);
        // The form may be destroyed while Show runs; the guard then turns null and the unload is
        // skipped.
        QPointer<ui::Form> guard(tool);
        tool->Show(1);
        if (guard) ui::Unload(guard.data());
        return true;
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
        return false;
    }
}

// Writes six fields per view, separated by commas: name, state, left, top, width, height. The
// state is 1 for minimized, 2 for maximized and 0 for normal, and the measures are in twips.
void frmMDI::RecordWindowArrangement() {
    std::string text;
    for (ui::Form* f : Views()) {
        QMdiSubWindow* sub = frameOf(f);
        int state = sub->isMinimized() ? 1 : sub->isMaximized() ? 2 : 0;
        // A minimized or maximized frame records the bounds it would return to, if Qt knows them.
        QRect g = sub->normalGeometry().isValid() && state != 0 ? sub->normalGeometry() : sub->geometry();
        text += f->Name() + "," + std::to_string(state) + "," +
                floatText(static_cast<float>(ui::TwipsFromPixels(g.x()))) + "," +
                floatText(static_cast<float>(ui::TwipsFromPixels(g.y()))) + "," +
                floatText(static_cast<float>(ui::TwipsFromPixels(g.width()))) + "," +
                floatText(static_cast<float>(ui::TwipsFromPixels(g.height()))) + ",";
    }
    // Drops the last comma, which would otherwise read back as an extra empty field.
    if (text.size() > 1) text.pop_back();
    windowArrangement_ = text;
}

// Opens the recorded views in their recorded order. A record cut short is used as far as it goes,
// but a number that does not parse ends the whole restore, leaving the views opened so far.
void frmMDI::RestoreWindowArrangement() {
    if (windowArrangement_.empty()) return;
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t comma = windowArrangement_.find(',', start);
        fields.push_back(windowArrangement_.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The entire field must be a number: "12x" and an empty field both fail.
    auto number = [](const std::string& s, double& out) {
        const char* b = s.data();
        auto r = std::from_chars(b, b + s.size(), out);
        return r.ec == std::errc() && r.ptr == b + s.size() && !s.empty();
    };
    for (size_t i = 0; i < fields.size(); i += 6) {
        const std::string& name = fields[i];
        // An unknown name costs just its own six fields; the loop goes on with the next view.
        if (!isKnownView(name)) continue;
        const formreg::Entry* e = formreg::Views().Find(name);
        if (!e) continue;
        ui::Form* view = e->create();
        if (!OpenView(view, true)) continue;
        // Asked for after OpenView, which may have moved view to a form that was already open.
        QMdiSubWindow* sub = frameOf(view);
        if (i + 1 < fields.size()) {
            double state = 0;
            if (!number(fields[i + 1], state)) return;
            if (state == 2)
                sub->showMaximized();
            else if (state == 1)
                sub->showMinimized();
            else
                sub->showNormal();
        }
        if (sub && !sub->isMaximized() && !sub->isMinimized()) {
            QRect g = sub->geometry();
            double v = 0;
            // Starts from the present bounds, so missing fields keep their values. moveLeft and
            // moveTop keep the size, and setWidth and setHeight then keep the corner.
            for (size_t k = 2; k <= 5 && i + k < fields.size(); ++k) {
                if (!number(fields[i + k], v)) return;
                int px = ui::PixelsFromTwips(v);
                if (k == 2) g.moveLeft(px);
                if (k == 3) g.moveTop(px);
                if (k == 4) g.setWidth(px);
                if (k == 5) g.setHeight(px);
            }
            sub->setGeometry(g);
        }
    }
}
