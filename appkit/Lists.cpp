// Selection and weight lists: a caller's list box enhanced to limit how many
// items may be selected, or to give selected items weights that share a total.
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <cstdio>
#include <string>
#include <vector>

#include "appkit/SlotTable.h"
#include "appkit/alctl.h"
#include "toolkit/window/DeviceContext.h"
#include "toolkit/window/WindowState.h"

namespace {

// Turns a plain list box into a selection list, which limits how many rows are selected, or a
// weight list, whose chosen rows share a total. Attach records a List under the box's handle;
// event filters turn Qt input into messages for the list procedures, which look that List up
// again. A selection list keeps its selection in the box itself, while a weight list keeps state
// and weight in items, parallel to the rows, and Distribute recomputes the shares after each
// change of state. Weight rows are painted through a WM_DRAWITEM hook. The List is deleted when
// its box is destroyed.
struct Item {
    std::string text;
    int32_t state = AL_ITEM_OFF;
    float weight = 0;
};

struct List {
    int32_t flags = 0;
    // Row that toggling and the edit act on in a weight list, or -1 for none; inserted and removed
    // rows shift it.
    int32_t current = -1;
    int32_t limit = 0;
    float total = 0;
    int32_t decimals = 0;
    int32_t digits = 0;
    // The printf format for weights, built once from the total and the decimals when the list is
    // created.
    std::string format;
    // Set once the user has been told that the fixed weights use up the total; cleared when they
    // drop below it or the box is emptied, so the message does not come back at each change.
    bool warned = false;
    bool adjusting = false;  // our own selection changes do not count as the user's
    // One entry per row of a weight list, in row order; a selection list leaves it empty.
    std::vector<Item> items;
    QListWidget* box = nullptr;
    // The in-place editor of a weight list, owned by the box's viewport; null for a selection
    // list.
    QLineEdit* edit = nullptr;
    bool Weight() const { return (flags & AL_LIST_WEIGHT) != 0; }
};

alc::SlotTable<List>& Lists() {
    static alc::SlotTable<List> t;
    return t;
}

// Lookup for the public calls: an unknown handle is reported to the user, a null one just gives
// null. Procedures and signal handlers, for which a missing list is no error, ask Lists()
// directly.
List* Find(HWND w) {
    List* l = Lists().Find(w);
    if (!l && w) tk_message_box(w, "listbox", "unable to find hlist %X in hash table",
                                static_cast<unsigned>(reinterpret_cast<uintptr_t>(w)));
    return l;
}

std::string FormatWeight(const List& l, float weight) {
    char text[64];
    snprintf(text, sizeof text, l.format.c_str(), static_cast<double>(weight));
    return text;
}

// Fixed weights stay, items that are off get 0, and the distributed ones split what is left. With
// a total of 100, one item fixed at 40 and three distributed, the rest is 60: the first two get 20
// each and the last gets 60 - 40 = 20.
void Distribute(List& l) {
    float fixed = 0;
    int n = 0;
    for (const Item& it : l.items) {
        if (it.state == AL_ITEM_FIXED) fixed += it.weight;
        if (it.state == AL_ITEM_DISTRIBUTED) ++n;
    }
    for (Item& it : l.items)
        if (it.state == AL_ITEM_OFF) it.weight = 0;
    // Fixed weights that reach the total leave nothing to share, so the distributed items drop to
    // 0 but keep their state; they get shares again once the fixed sum falls.
    if (fixed >= l.total) {
        for (Item& it : l.items)
            if (it.state == AL_ITEM_DISTRIBUTED) it.weight = 0;
        if ((l.flags & AL_LIST_WARN) && !l.warned) {
            // Set before messages are flushed and the box is shown, so that a Distribute run
            // meanwhile does not warn a second time.
            l.warned = true;
            wl_flush_messages();
            tk_message_box(l.box, "Warning", "Fixed weighting exceeds %.2f.\n%s", static_cast<double>(l.total),
                           "Distributed weights set to 0.");
        }
    } else {
        l.warned = false;
        float rest = l.total - fixed;
        float given = 0;
        int seen = 0;
        // Each but the last gets an equal share; the last what remains after their sum, so
        // that adding them up in order gives the total.
        for (Item& it : l.items) {
            if (it.state != AL_ITEM_DISTRIBUTED) continue;
            // A single distributed item goes straight to the other branch and, with nothing given
            // yet, takes the whole rest.
            if (++seen < n) {
                it.weight = rest / static_cast<float>(n);
                given += it.weight;
            } else {
                it.weight = rest - given;
            }
        }
    }
    // The weights live outside the box's model, so Qt does not notice the change and has to be
    // told to repaint.
    if (l.box) l.box->viewport()->update();
}

// Digits, points and minus signs only; read as an optional minus, digits and an optional point with digits.
bool ReadWeight(const std::string& text, float& value) {
    std::string kept;
    for (char c : text) {
        // Spaces are dropped wherever they stand, so "1 2" reads as 12.
        if (c == ' ') continue;
        if (!(c == '-' || c == '.' || (c >= '0' && c <= '9'))) return false;
        kept += c;
    }
    size_t i = 0;
    bool negative = false;
    if (i < kept.size() && kept[i] == '-') {
        negative = true;
        ++i;
    }
    // The value grows digit by digit: "-1.25" gives 1, then adds 2 * 0.1 and 5 * 0.01, and the
    // sign is applied at the end.
    double v = 0, scale = 0.1;
    bool any = false;
    for (; i < kept.size() && kept[i] >= '0' && kept[i] <= '9'; ++i, any = true) v = v * 10 + (kept[i] - '0');
    if (i < kept.size() && kept[i] == '.') {
        for (++i; i < kept.size() && kept[i] >= '0' && kept[i] <= '9'; ++i, scale /= 10, any = true)
            v += (kept[i] - '0') * scale;
    }
    // Anything left over, such as a second point or a minus in the middle, fails, and so does text
    // without a digit like "-" or "."; "5." and ".5" pass. On failure value is left untouched.
    if (i != kept.size() || !any) return false;
    value = static_cast<float>(negative ? -v : v);
    return true;
}

// Opens the editor over the current row, holding the character that started it or nothing.
void OpenEdit(List& l, const QString& typed) {
    if (l.current < 0 || l.current >= static_cast<int>(l.items.size())) return;
    // The item is off while it is being edited, so the others take over its share; if the text
    // turns out unreadable, CloseEdit leaves it off.
    l.items[static_cast<size_t>(l.current)].state = AL_ITEM_OFF;
    Distribute(l);
    QRect r = l.box->visualItemRect(l.box->item(l.current));
    // The same width as the weight column in al_list_draw_item, so the editor covers the weight
    // and not the text. A total of 100 with 2 decimals gives 3 + 2 + 4 = 9 average characters.
    int width = l.box->fontMetrics().averageCharWidth() * (l.digits + l.decimals + 4);
    l.edit->setGeometry(r.left(), r.top(), width, r.height());
    l.edit->setText(typed);
    l.edit->show();
    // The editor needs the focus not just for typing: losing it is what closes the editor and
    // takes over the value.
    l.edit->setFocus();
}

void CloseEdit(List& l) {
    // With no editor open there is nothing to take over, so LB_RESETCONTENT can call this without
    // checking.
    if (!l.edit->isVisible()) return;
    float v = 0;
    if (l.current >= 0 && l.current < static_cast<int>(l.items.size()) &&
        ReadWeight(l.edit->text().toStdString(), v)) {
        Item& it = l.items[static_cast<size_t>(l.current)];
        it.state = AL_ITEM_FIXED;
        it.weight = v;
    }
    l.edit->hide();
    Distribute(l);
}

void Toggle(List& l) {
    if (l.current < 0 || l.current >= static_cast<int>(l.items.size())) return;
    Item& it = l.items[static_cast<size_t>(l.current)];
    // A fixed item goes off just as a distributed one does, and Distribute then clears its weight;
    // toggling it again brings it back as distributed.
    it.state = it.state == AL_ITEM_OFF ? AL_ITEM_DISTRIBUTED : AL_ITEM_OFF;
    Distribute(l);
}

// A selection list after the user's click or space bar.
void Limit(List& l) {
    // A limit of 0 or less means no limit. The adjusting check stops the recursion, because each
    // setSelected below raises itemSelectionChanged, which calls Limit again.
    if (l.adjusting || l.limit <= 0) return;
    int caret = l.box->currentRow();
    l.adjusting = true;
    // With a limit of 1 the newest choice wins and the other rows are deselected silently.
    if (l.limit == 1) {
        for (int i = 0; i < l.box->count(); ++i)
            if (i != caret) l.box->item(i)->setSelected(false);
    } else if (static_cast<int>(l.box->selectedItems().size()) > l.limit && caret >= 0) {
        // With a larger limit the newest choice loses: at a limit of 3, a fourth selected row is
        // deselected again and the user is told.
        l.box->item(caret)->setSelected(false);
        tk_message_box(l.box, "Warning", "Only %d can be selected at once.", l.limit);
    }
    l.adjusting = false;
}

// An owner-drawn list: each item is drawn by the owner's WM_DRAWITEM hooks (al_list_draw_item).
class WeightDelegate : public QStyledItemDelegate {
public:
    // The box is the parent and so deletes the delegate; the List is merely borrowed.
    explicit WeightDelegate(List* l) : QStyledItemDelegate(l->box), list_(l) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const size_t row = static_cast<size_t>(index.row());
        uint32_t state = (option.state & QStyle::State_HasFocus) ? ODS_FOCUS : 0u;
        // Selected here means not off, since Qt's own selection is disabled on a weight list. The
        // row is checked because the box can ask for a row that has no item.
        if (row < list_->items.size() && list_->items[row].state != AL_ITEM_OFF) state |= ODS_SELECTED;
        // Wraps Qt's painter, so that the hooks draw into the paint already under way.
        HDC dc = wl::CreateDC(p->device(), p);
        const QRect& r = option.rect;
        // QRect's right and bottom are the last pixels inside, WL_RECT's lie one past them: a row
        // at 0 with width 100 has right() 99 and is passed as 100.
        WL_DRAWITEM item{ODT_LISTBOX, static_cast<uint32_t>(wl::ControlId(list_->box)), index.row(), ODA_DRAWENTIRE,
                         state, list_->box, dc, WL_RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1}, 0};
        LRESULT answer = 0;
        // The hooks run for the parent because WM_DRAWITEM is addressed to a control's owner, not
        // to the control.
        wl::RunMessageHooks(list_->box->parentWidget(), WM_DRAWITEM, item.ctl_id, reinterpret_cast<LPARAM>(&item),
                            answer);
        wl::DeleteDC(dc);
    }

private:
    List* list_;
};

// Qt's input on a weight list and its edit as the procedure's messages.
class WeightInput : public QObject {
public:
    explicit WeightInput(List* l) : QObject(l->box), list_(l) {}
    // One filter serves the box, its viewport and the edit; the watched object tells them apart.
    bool eventFilter(QObject* o, QEvent* e) override {
        HWND box = list_->box;
        if (o == list_->edit) {
            // Closes the editor but still falls through to false, so that the line edit handles
            // its own loss of focus too.
            if (e->type() == QEvent::FocusOut) al_weight_edit_proc(list_->edit, WM_KILLFOCUS, 0, 0);
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return)
                return al_weight_edit_proc(list_->edit, WM_CHAR, 13, 0) != 0;
            return false;
        }
        if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::MouseButtonDblClick) {
            QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            // Packs the point as mouse messages do, x in the low 16 bits and y in the next 16: (5,
            // 20) becomes 20 * 65536 + 5 = 1310725. The procedure unpacks it as signed halves.
            al_weight_list_proc(box, e->type() == QEvent::MouseButtonRelease ? WM_LBUTTONUP : WM_LBUTTONDBLCLK, 0,
                                static_cast<LPARAM>((p.x() & 0xFFFF) | ((p.y() & 0xFFFF) << 16)));
            return true;
        }
        if (e->type() == QEvent::KeyPress && o == box) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                al_weight_list_proc(box, WM_CHAR, 13, 0);
                return true;
            }
            QString t = k->text();
            // Printable ASCII, the space included, goes to the procedure. Keys without such text,
            // the arrows for example, stay with Qt, which moves the current row.
            if (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() < 127) {
                al_weight_list_proc(box, WM_CHAR, t[0].unicode(), 0);
                return true;
            }
        }
        return false;
    }

private:
    List* list_;
};

// Qt's input on a selection list as the messages of its procedure.
class SelectInput : public QObject {
public:
    explicit SelectInput(HWND box) : QObject(box), box_(box) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick ||
            e->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(e);
            // Other buttons keep Qt's own handling.
            if (m->button() != Qt::LeftButton) return false;
            const QPoint p = m->position().toPoint();
            const uint32_t message = e->type() == QEvent::MouseButtonPress     ? WM_LBUTTONDOWN
                                     : e->type() == QEvent::MouseButtonRelease ? WM_LBUTTONUP
                                                                               : WM_LBUTTONDBLCLK;
            al_select_list_proc(box_, message, 0, static_cast<LPARAM>((p.x() & 0xFFFF) | ((p.y() & 0xFFFF) << 16)));
            // Presses, double clicks and releases are all swallowed, though the procedure acts on
            // the first two alone; otherwise Qt would apply its own selection on top of the
            // procedure's.
            return true;
        }
        // A space with a modifier is left to Qt; if that changes the selection,
        // itemSelectionChanged still brings in Limit.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space &&
            static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier) {
            al_select_list_proc(box_, WM_CHAR, ' ', 0);
            return true;
        }
        return false;
    }

private:
    HWND box_;
};

// The draw handler is in place while a weight or selection list exists.
void ListMade() {
    // Counts after the change: Attach calls this once the list is in the table, and the destroyed
    // handler calls ListGone once it is out. A count of 1 therefore means the first list and 0 the
    // last one gone.
    if (Lists().Count() == 1) wl_add_message_hook(WM_DRAWITEM, al_list_draw_item);
}
void ListGone() {
    if (Lists().Count() == 0) wl_remove_message_hook(WM_DRAWITEM, al_list_draw_item);
}

// Makes the List for a box and gives it to the table. Null means that the window is not a list
// widget or that the table did not take the entry; nothing is left behind then.
List* Attach(HWND w, int32_t flags) {
    auto* box = qobject_cast<QListWidget*>(w);
    if (!box) return nullptr;
    auto* l = new List;
    l->flags = flags;
    l->box = box;
    if (!Lists().Add(w, l)) {
        tk_message_box(w, "listbox", "unable to add hlist %X in hash table",
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(w)));
        delete l;
        return nullptr;
    }
    ListMade();
    // By the time destroyed is emitted the list widget part of the object is gone, so the handler
    // uses the handle purely as a key and does not touch the box.
    QObject::connect(box, &QObject::destroyed, [w]() {
        List* r = Lists().Find(w);
        if (!r) return;
        Lists().Remove(w);
        delete r;
        ListGone();
    });
    return l;
}

}  // namespace

int32_t al_weight_list_create(HWND w, int32_t flags, int32_t kept, float total, int32_t decimals) {
    List* l = Attach(w, flags | AL_LIST_WEIGHT);
    if (!l) return 1;
    l->limit = kept;
    l->total = total;
    l->decimals = decimals;
    char text[64];
    // Digits before the point, taken from the printed total: 100 prints as "100.0", 5 characters,
    // less the point and one decimal gives 3.
    l->digits = static_cast<int32_t>(snprintf(text, sizeof text, "%.1f", static_cast<double>(total))) - 2;
    char format[32];
    // The field is wide enough for the total itself: 3 digits and 2 decimals give "%6.2f", and
    // "100.00" has 6 characters.
    snprintf(format, sizeof format, "%%%d.%df", l->digits + decimals + 1, decimals);
    l->format = format;
    // Which rows count as chosen is kept in items, so the box must not keep a selection of its
    // own.
    l->box->setSelectionMode(QAbstractItemView::NoSelection);
    l->box->setItemDelegate(new WeightDelegate(l));
    // As a child of the viewport the editor shares coordinates with visualItemRect, and
    // al_weight_edit_proc relies on this nesting to get from the edit back to the box.
    l->edit = new QLineEdit(l->box->viewport());
    l->edit->hide();
    // Items however added to the box (LB_ADDSTRING) start not selected with
    // weight 0; emptying the box (LB_RESETCONTENT) removes them.
    for (int i = 0; i < l->box->count(); ++i)
        l->items.push_back({l->box->item(i)->text().toStdString(), AL_ITEM_OFF, 0});
    QAbstractItemModel* model = l->box->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, l->box, [w](const QModelIndex&, int first, int last) {
        // Looked up by handle each time, so a signal that arrives after the List has been removed
        // does nothing.
        List* r = Lists().Find(w);
        if (!r) return;
        for (int i = first; i <= last; ++i)
            r->items.insert(r->items.begin() + i, {r->box->item(i)->text().toStdString(), AL_ITEM_OFF, 0});
        // Keeps current on the same item: one row inserted at 0 moves current 2 to 3.
        if (r->current >= first) r->current += last - first + 1;
    });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, l->box, [w](const QModelIndex&, int first, int last) {
        List* r = Lists().Find(w);
        if (!r) return;
        r->items.erase(r->items.begin() + first, r->items.begin() + std::min<size_t>(last + 1, r->items.size()));
        // Rows removed above current shift it up, so removing rows 2 to 3 turns 5 into 3; if
        // current itself is removed there is none.
        if (r->current > last) r->current -= last - first + 1;
        else if (r->current >= first) r->current = -1;
        // The weight of the removed items goes back to those that remain.
        Distribute(*r);
    });
    // Clearing a list widget resets its model instead of reporting removed rows, so it needs a
    // handler of its own.
    QObject::connect(model, &QAbstractItemModel::modelReset, l->box, [w]() {
        if (List* r = Lists().Find(w)) {
            r->items.clear();
            r->current = -1;
            r->warned = false;
        }
    });
    auto* input = new WeightInput(l);
    l->box->installEventFilter(input);
    l->box->viewport()->installEventFilter(input);
    l->edit->installEventFilter(input);
    return 1;
}

int32_t al_select_list_create(HWND w, int32_t flags, int32_t limit) {
    // The weight flag is masked out even if the caller passes it, as Weight() decides which
    // procedure and which storage apply.
    List* l = Attach(w, (flags | AL_LIST_SELECT) & ~AL_LIST_WEIGHT);
    if (!l) return 1;
    l->limit = limit;
    l->box->setSelectionMode(limit == 1 ? QAbstractItemView::SingleSelection : QAbstractItemView::MultiSelection);
    // Clicks and the space bar go through the list's procedure; a selection Qt
    // changes by itself is held to the limit as well.
    auto* input = new SelectInput(w);
    l->box->installEventFilter(input);
    l->box->viewport()->installEventFilter(input);
    QObject::connect(l->box, &QListWidget::itemSelectionChanged, l->box, [w]() {
        if (List* r = Lists().Find(w)) Limit(*r);
    });
    return 1;
}

LRESULT al_select_list_proc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    List* l = Lists().Find(w);
    if (!l || l->Weight()) return 0;
    int row = -1;
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
        const QPoint p(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF));
        // A point below the last row hits no item, which gives row -1 and ends the call.
        row = l->box->row(l->box->itemAt(p));
    } else if (message == WM_CHAR && wParam == ' ') {
        row = l->box->currentRow();
    }
    if (row < 0) return 0;
    // What the list box itself does: a single-selection list selects the item,
    // a multiple-selection list toggles it; then the limit is applied.
    QListWidgetItem* item = l->box->item(row);
    // Holds back the Limit that the selection signal would trigger, so that it runs once, below,
    // after the change is complete.
    l->adjusting = true;
    // NoUpdate moves the current row without selecting it, so the next line still sees the row's
    // old selection. Limit then reads this row as the newest choice.
    l->box->setCurrentRow(row, QItemSelectionModel::NoUpdate);
    item->setSelected(l->limit == 1 || !item->isSelected());
    l->adjusting = false;
    Limit(*l);
    return 0;
}

LRESULT al_weight_edit_proc(HWND edit, uint32_t message, WPARAM wParam, LPARAM) {
    // From the edit up to the viewport and from there to the box, the handle under which the List
    // is kept.
    HWND box = edit && edit->parentWidget() ? edit->parentWidget()->parentWidget() : nullptr;
    List* l = Lists().Find(box);
    if (!l || l->edit != edit) return 0;
    switch (message) {
    case WM_KILLFOCUS: CloseEdit(*l); return 0;
    case WM_CHAR:
        if (wParam != 13) return 0;
        // Return just moves the focus; the FocusOut that follows arrives as WM_KILLFOCUS and
        // closes the editor, so both ways of finishing share one path.
        l->box->setFocus();
        return 1;
    default: return 0;
    }
}

LRESULT al_list_draw_item(HWND, uint32_t message, WPARAM, LPARAM lParam, int32_t* passOn) {
    const auto* item = reinterpret_cast<const WL_DRAWITEM*>(lParam);
    List* l = message == WM_DRAWITEM && item && item->ctl_type == ODT_LISTBOX ? Lists().Find(item->item) : nullptr;
    // Other list boxes, selection lists and items without a painter are not drawn here and are
    // passed on.
    if (!l || !l->Weight() || !item->dc || !item->dc->painter) {
        *passOn = 1;
        return 0;
    }
    *passOn = 0;
    QPainter& p = *item->dc->painter;
    const QRect r(item->rect.left, item->rect.top, item->rect.right - item->rect.left,
                  item->rect.bottom - item->rect.top);
    const QPalette& colours = l->box->palette();
    // The background is painted before the index is checked, so a row without an item still comes
    // out blank.
    p.fillRect(r, colours.base());
    const int column = l->box->fontMetrics().averageCharWidth() * (l->digits + l->decimals + 4);
    if (item->item_id < 0 || item->item_id >= static_cast<int>(l->items.size())) return 1;
    const Item& it = l->items[static_cast<size_t>(item->item_id)];
    p.setPen(colours.text().color());
    p.drawText(r.adjusted(column, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(it.text));
    if (it.state != AL_ITEM_OFF) {
        // The format pads to a fixed width; the padding is trimmed because the text is
        // right-aligned anyway. A fixed weight is marked with a star, as in "40.00*".
        QString weight = QString::fromStdString(FormatWeight(*l, it.weight)).trimmed();
        if (it.state == AL_ITEM_FIXED) weight += QLatin1Char('*');
        p.drawText(QRect(r.left(), r.top(), column - 4, r.height()), Qt::AlignVCenter | Qt::AlignRight, weight);
    }
    // One pixel smaller, because drawRect's outline otherwise falls just outside the rectangle on
    // the right and at the bottom.
    if (item->item_state & ODS_FOCUS) p.drawRect(r.adjusted(0, 0, -1, -1));
    return 1;
}

int32_t al_list_unused(int32_t) { return 1; }

LRESULT al_weight_list_proc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    List* l = Lists().Find(w);
    if (!l || !l->Weight()) return 0;
    switch (message) {
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: {
        QPoint p(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF));
        int row = l->box->row(l->box->itemAt(p));
        if (row < 0) return 0;
        l->current = row;
        l->box->setCurrentRow(row);
        if (message == WM_LBUTTONUP) Toggle(*l);
        else OpenEdit(*l, QString());
        return 0;
    }
    case WM_CHAR: {
        // Arrow keys move the box's row without passing through here, so current is brought up to
        // date before the key acts on it.
        if (l->box->currentRow() >= 0) l->current = l->box->currentRow();
        int c = static_cast<int>(wParam);
        if (c == ' ') Toggle(*l);
        else if (c == 13) {
            // Flag bit 2 keeps Return from opening the editor; typing a digit, point or minus
            // still does.
            if (!(l->flags & 2)) OpenEdit(*l, QString());
        } else if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
            OpenEdit(*l, QString(QChar(c)));
        } else if (c > 32 && c < 127) {
            int n = static_cast<int>(l->items.size());
            // Looks for the next item that starts with the typed character, case included,
            // beginning after current and wrapping round: from row 2 of 5 it tries 3, 4, 0, 1 and
            // 2. Without a current row, -1 makes the search start at 0, and an empty list skips
            // the loop and its division.
            for (int k = 1; k <= n; ++k) {
                int i = (l->current + k) % n;
                const std::string& t = l->items[static_cast<size_t>(i)].text;
                if (!t.empty() && t[0] == static_cast<char>(c)) {
                    l->current = i;
                    l->box->setCurrentRow(i);
                    break;
                }
            }
        }
        return 0;
    }
    case WM_KILLFOCUS:
        CloseEdit(*l);
        return 0;
    case LB_ADDSTRING:
        l->box->addItem(QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
        return l->box->count() - 1;
    case LB_RESETCONTENT:
        // The editor is closed while its row still exists.
        CloseEdit(*l);
        l->box->clear();
        return 0;
    default: return 0;
    }
}

int32_t al_list_add_array(HWND w, const char* const* texts) {
    List* l = Find(w);
    if (!l || !texts) return 0;
    int32_t n = 0;
    // The array ends with a null pointer; the answer is the number of texts added.
    for (; texts[n]; ++n) {
        l->box->addItem(QString::fromUtf8(texts[n]));  // a weight list's items follow the box
    }
    return n;
}

int32_t al_list_add_resource(HWND w, const char* name) {
    List* l = Find(w);
    if (!l) return 0;
    // The resource is looked for in the module that created the top-level window, not in this
    // library.
    wl::WindowState* s = wl::State(l->box->window());
    void* res = s ? tk_load_resource(s->create.module, name, TK_RT_RCDATA) : nullptr;
    const char* p = res ? static_cast<const char*>(tk_lock_resource(res)) : nullptr;
    if (!p) {
        tk_error_box(w, "Cannot find %s strings resource.", name ? name : "");
        return 0;
    }
    std::vector<std::string> texts;
    // The resource is a run of zero-terminated strings closed by an empty one. Each text is cut to
    // 63 bytes, while the pointer still advances by the full length to the next string.
    for (; *p; p += strlen(p) + 1) texts.emplace_back(p, strnlen(p, 63));
    std::vector<const char*> array;
    // Pointers are taken once texts is complete, since a growing vector moves its strings and
    // would leave earlier pointers dangling.
    for (const std::string& t : texts) array.push_back(t.c_str());
    array.push_back(nullptr);
    al_list_add_array(w, array.data());
    tk_unlock_resource(res);
    tk_free_resource(res);
    return 1;
}

int32_t al_list_clear_selection(HWND w, int32_t) {
    List* l = Find(w);
    if (!l) return 0;
    if (l->Weight()) {
        for (Item& it : l->items) it.state = AL_ITEM_OFF;
        Distribute(*l);
    } else {
        // Clearing is the program's doing, not the user's, so Limit stays out of it.
        l->adjusting = true;
        l->box->clearSelection();
        l->adjusting = false;
    }
    return 0;
}

int32_t al_list_selected_count(HWND w) {
    List* l = Find(w);
    if (!l) return 0;
    if (!l->Weight()) return static_cast<int32_t>(l->box->selectedItems().size());
    int32_t n = 0;
    for (const Item& it : l->items) n += it.state != AL_ITEM_OFF;
    return n;
}

int32_t al_list_get_text(HWND w, int32_t index, char* buffer) {
    List* l = Find(w);
    if (!l || !buffer || index < 0 || index >= l->box->count()) return 0;
    std::string t = l->box->item(index)->text().toStdString();
    memcpy(buffer, t.c_str(), t.size() + 1);
    // A weight list answers 1 for success, a selection list the length of the text in bytes.
    return l->Weight() ? 1 : static_cast<int32_t>(t.size());
}

int32_t al_list_get_item(HWND w, int32_t index, int32_t* state, float* weight) {
    List* l = Find(w);
    if (!l || index < 0 || index >= l->box->count()) return 0;
    if (l->Weight()) {
        const Item& it = l->items[static_cast<size_t>(index)];
        // A weight list gives one of its item states, a selection list 1 or 0 for selected or not;
        // either output may be null.
        if (state) *state = it.state;
        if (weight) *weight = it.weight;
    } else {
        if (state) *state = l->box->item(index)->isSelected() ? 1 : 0;
        if (weight) *weight = 0;
    }
    return 1;
}

int32_t al_list_set_item(HWND w, int32_t index, int32_t state, float weight, int32_t) {
    List* l = Find(w);
    if (!l || index < 0 || index >= l->box->count()) return 0;
    if (l->Weight()) {
        Item& it = l->items[static_cast<size_t>(index)];
        it.state = state;
        it.weight = weight;
        // The weight passed in lasts for a fixed item alone; Distribute replaces it with a share
        // for a distributed item and with 0 for one that is off.
        Distribute(*l);
    } else {
        // With adjusting set, a program may select more rows than the limit without a message.
        l->adjusting = true;
        l->box->item(index)->setSelected(state != 0);
        l->adjusting = false;
    }
    return 1;
}

int32_t al_list_set_limit(HWND w, int32_t limit) {
    List* l = Find(w);
    if (!l) return 0;
    // Nothing already selected is dropped now; a selection list applies the new limit at the next
    // change it checks.
    l->limit = limit;
    return 1;
}

int32_t al_list_find(HWND w, const char* text) {
    List* l = Find(w);
    if (!l || !text) return -1;
    QString t = QString::fromUtf8(text);
    for (int i = 0; i < l->box->count(); ++i) {
        QString item = l->box->item(i)->text();
        // A weight list needs the whole text to match, case included; a selection list takes the
        // first item that begins with it in either case, so "tab" finds "Table".
        if (l->Weight() ? item == t : item.startsWith(t, Qt::CaseInsensitive)) return i;
    }
    return -1;
}

int32_t al_list_find_and_set(HWND w, const char* text, int32_t state, float weight, int32_t repaint) {
    int32_t i = al_list_find(w, text);
    return i < 0 ? 0 : al_list_set_item(w, i, state, weight, repaint);
}

// Asks the table directly, because an ordinary list box is a valid answer here and must not raise
// Find's message.
int32_t al_list_is_enhanced(HWND w) { return Lists().Find(w) ? 1 : 0; }

void al_focus_item(HWND dialog, int32_t id, int32_t flag) {
    // Any nonzero flag leaves the focus where it is.
    if (flag) return;
    if (HWND item = wl_get_dlg_item(dialog, id)) item->setFocus();
}
