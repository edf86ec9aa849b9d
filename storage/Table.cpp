// A table's life: made from its definition (resolved once into the cache),
// opened with its buffers laid out, closed, and created in the database.
#include <strings.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "storage/TableInternal.h"

using namespace sl;

SL_TABLE::SL_TABLE() = default;
SL_TABLE::SL_TABLE(SL_TABLEDEF* def) { initialize(def); }
SL_TABLE::~SL_TABLE() { release(); }

void SL_TABLE::release() {
    if (!s_) return;
    close();
    // Only this table would have taken the probe: its open result goes with it.
    if (s_->takeProbe && s_->def) s_->def->probe.reset();
    s_.reset();
}

void SL_TABLE::initialize(SL_TABLEDEF* def) {
    std::function<void()> hook = s_ ? std::move(s_->layoutHook) : nullptr;
    release();
    s_ = std::make_unique<State>();
    s_->layoutHook = std::move(hook);
    s_->cache = def->cache;
    if (!s_->cache) {
        s_->ownCache = std::make_unique<SL_TABLECACHE>();
        s_->cache = s_->ownCache.get();
    }
    s_->number = def->table_number;
    s_->defFlags = def->flags;
    if (def->flags & SL_DEF_QUERY) s_->text = def->name ? def->name : "";
    Resolved* r = s_->cache->resolved();
    if (!r || !r->resolved) {
        bool kept = false;
        if (!Resolve(s_->cache, def, &kept, true)) return;
        s_->takeProbe = kept;
    }
    s_->def = s_->cache->resolved();
}

// The columns past the described ones are known once the table is laid out.
static void Describe(SL_TABLE::State* s) {
    if (s && s->def && s->def->deferred) Ready(*s);
}

unsigned short SL_TABLE::get_numcols() const {
    Describe(s_.get());
    return s_ && s_->def ? static_cast<unsigned short>(s_->def->columns.size()) : 0;
}
unsigned short SL_TABLE::get_numfields() const {
    Describe(s_.get());
    if (!s_ || !s_->def) return 0;
    size_t n = 0;
    for (const Column& c : s_->def->columns) n += (c.kind & SL_ARRAY) ? c.elements : 1;
    return static_cast<unsigned short>(n);
}
const SL_INDEXPAIR* SL_TABLE::get_colfromfield(unsigned short field) {
    const unsigned short fields = get_numfields();
    if (field >= fields) return nullptr;
    if (fields == get_numcols()) {
        s_->plainField = {field, 0};
        return &s_->plainField;
    }
    if (s_->fieldMap.size() != fields) {
        s_->fieldMap.clear();
        for (unsigned short i = 0; i < get_numcols(); ++i) {
            const Column& c = s_->def->columns[i];
            const uint16_t n = (c.kind & SL_ARRAY) ? c.elements : 1;
            for (uint16_t k = 0; k < n; ++k) s_->fieldMap.push_back({i, k});
        }
    }
    return &s_->fieldMap[field];
}
unsigned short SL_TABLE::get_keycount() const { return s_ && s_->def ? s_->def->keyCount : 0; }
SL_CONNECT* SL_TABLE::get_connect() const { return s_ && s_->def ? s_->conn() : nullptr; }
// A described column's name and type are its own before the table is laid out.
static bool Described(const SL_TABLE::State* s, unsigned short i) {
    return s && s->def && i < s->def->describedCount;
}

const char* SL_TABLE::get_colname(unsigned short i) const {
    return Described(s_.get(), i) || i < get_numcols() ? s_->def->columns[i].name.c_str() : nullptr;
}
const char* SL_TABLE::get_uicolname(unsigned short i) const {
    return Described(s_.get(), i) || i < get_numcols() ? s_->def->columns[i].uiName.c_str() : nullptr;
}
short SL_TABLE::get_coltype(unsigned short i) const {
    return Described(s_.get(), i) || i < get_numcols() ? s_->def->columns[i].cType : 0;
}
unsigned short SL_TABLE::get_size(unsigned short i) const {
    return i < get_numcols() ? static_cast<unsigned short>(s_->def->columns[i].bufLength * s_->def->columns[i].repeat)
                             : 0;
}
const char* SL_TABLE::get_qualname(unsigned short i) const {
    return i < get_numcols() && !s_->def->columns[i].qualName.empty() ? s_->def->columns[i].qualName.c_str() : nullptr;
}
const char* SL_TABLE::get_tabname(unsigned short i) const {
    return i < get_numcols() && !s_->def->columns[i].tableName.empty() ? s_->def->columns[i].tableName.c_str()
                                                                        : nullptr;
}
unsigned short SL_TABLE::get_maxcolname() const {
    Describe(s_.get());
    return s_ && s_->def ? s_->def->maxColName : 0;
}
uint32_t SL_TABLE::get_bindlength() const {
    Describe(s_.get());
    return s_ && s_->def ? static_cast<uint32_t>(s_->def->rowLength) : 0;
}
SL_ORIGINEDITMODE SL_TABLE::get_editmode() const { return s_ ? s_->editMode : SL_EDIT_NONE; }
int SL_TABLE::can_get() const { return s_ && s_->available ? 1 : 0; }

unsigned short SL_TABLE::get_colindex(const char* name) {
    if (!s_ || !s_->def || !name) return SL_NOCOLUMN;
    // A described column by its own name is found without the layout.
    for (unsigned short i = 0; s_->def->deferred && i < s_->def->describedCount; ++i)
        if (!strcasecmp(s_->def->columns[i].name.c_str(), name)) return i;
    for (unsigned short i = 0; i < get_numcols(); ++i) {
        const Column& c = s_->def->columns[i];
        if (!strcasecmp(c.name.c_str(), name) || (!c.qualName.empty() && !strcasecmp(c.qualName.c_str(), name)))
            return i;
    }
    return SL_NOCOLUMN;
}

int SL_TABLE::create() {
    if (!s_ || !s_->def || (s_->defFlags & SL_DEF_QUERY)) return 0;
    Resolved& d = *s_->def;
    SL_CONNECT* c = d.connect;
    std::string sql = "create table " + d.tableName + " (\n";
    std::string keys;
    for (unsigned short i = 0; i < d.describedCount; ++i) {
        const Column& col = d.columns[i];
        const char* t;
        if (col.kind & SL_ARRAY) {
            // Dates have no element size here: such an array makes no table.
            const long element = col.cType == SQL_C_FLOAT || col.cType == SQL_C_DOUBLE || col.cType == SQL_C_UTINYINT ||
                                         col.cType == SQL_C_STINYINT || col.cType == SQL_C_TINYINT ||
                                         col.cType == SQL_C_ULONG || col.cType == SQL_C_SLONG ||
                                         col.cType == SQL_C_USHORT || col.cType == SQL_C_SSHORT
                                     ? FixedWidth(col.cType)
                                     : 0;
            if (!element) return 0;
            const auto bytes = static_cast<short>(std::min<long>(element * col.elements, 0x7fff));
            t = c->get_typename(SQL_LONGVARBINARY, bytes, 0);
        } else {
            t = c->get_typename(col.createSqlType, col.columnSize, col.digits);
        }
        if (!t) return 0;
        const std::string type = t;
        const std::vector<std::string> names = col.subNames.empty() ? std::vector<std::string>{col.name} : col.subNames;
        for (const std::string& n : names) sql += Quote(c, n) + " " + type + ",\n";
        if (i < d.keyCount) {
            if (!keys.empty()) keys += ',';
            keys += Quote(c, col.name);
        }
    }
    if (!keys.empty())
        sql += " primary key(" + keys + ")";
    else if (sql.size() >= 2)
        sql.erase(sql.size() - 2, 1);  // no key clause: drop the last ","
    sql += ")";
    SL_STATEMENT s(c, 0, 1, 0);
    // The definition has no layout yet; the next open resolves it again.
    return s.execute_no_fmt(sql.c_str());
}

int SL_TABLE::set_rowsetsize(uint32_t rows) {
    if (!s_) return 0;
    s_->rowsetSize = rows ? rows : 1;
    return 1;
}

int SL_TABLE::open(uint32_t flags, const char* text) {
    if (!s_ || !s_->def || s_->open || !s_->conn() || !s_->conn()->is_connected()) return 0;
    if (!s_->def->resolved) return 0;
    if (!s_->def->hasLayout && !s_->def->deferred) {
        // Resolved while the table was missing (or since created): resolve again.
        SL_TABLEDEF def(s_->number);
        def.flags = s_->def->flags;
        def.connect = s_->def->connect;
        const std::string name = s_->def->tableName;
        def.name = name.c_str();
        std::unique_ptr<SL_COLINFOHEADER> header;
        if (s_->def->describedCount) {
            header = std::make_unique<SL_COLINFOHEADER>(0, s_->def->describedCount);
            for (unsigned short i = 0; i < s_->def->describedCount; ++i) {
                const Column& c = s_->def->columns[i];
                *header->colinfo(i) = SL_COLINFO{c.kind, c.cType, c.longLength, c.sizeCode, c.columnSize, c.digits,
                                                 c.createSqlType, nullptr, nullptr, nullptr,
                                                 static_cast<uint16_t>((c.kind & SL_ARRAY) ? c.elements
                                                                       : c.subNames.empty() ? 0
                                                                                            : c.repeat)};
            }
        }
        std::vector<std::string> names, uiNames;
        for (unsigned short i = 0; i < s_->def->describedCount; ++i) {
            names.push_back(s_->def->columns[i].name);
            uiNames.push_back(s_->def->columns[i].uiName);
        }
        for (unsigned short i = 0; i < s_->def->describedCount; ++i) {
            header->colinfo(i)->name = names[i].c_str();
            header->colinfo(i)->display_name = uiNames[i].c_str();
        }
        def.header = header.get();
        s_->cache->reset();
        if (!Resolve(s_->cache, &def) || !s_->cache->resolved()->hasLayout) return 0;
        s_->def = s_->cache->resolved();
        s_->fieldMap.clear();
    }
    if (text) s_->text = text;
    if (!s_->text.empty()) flags |= SL_OPEN_OWNTEXT;
    s_->openFlags = flags;
    // The first select lays the table out where the caller lets it (and it
    // neither runs the caller's text nor writes); else it is probed now, and
    // a missing table fails the open.
    if (s_->def->deferred &&
        (!(flags & SL_OPEN_BYSELECT) || (flags & (uint32_t{SL_OPEN_OWNTEXT} | SL_STMT_UPDATABLE))) &&
        !LayOutDeferred(*s_->def, nullptr))
        return 0;
    // A keyless table opened for writing reads the row identity with every row
    // (one row per fetch, as an updatable cursor fetches).
    s_->ident = Resolved::Identity::None;
    s_->identFetched.clear();
    s_->identRead.clear();
    if ((flags & SL_STMT_UPDATABLE) && !(flags & SL_OPEN_OWNTEXT) && s_->scrollable()) {
        s_->ident = LookUpIdentity(*s_->def);
        s_->identCol = 0;
        for (const Column& c : s_->def->columns) {
            s_->identCol = std::max(s_->identCol, c.resultCol);
            for (unsigned short sub : c.subCols) s_->identCol = std::max(s_->identCol, sub);
        }
        ++s_->identCol;
    }
    // The resolving table's first open reads the probe's result, unless it
    // asks for another kind of cursor than the probe has.
    std::shared_ptr<SL_STATEMENT> probe;
    if (s_->takeProbe) {
        s_->takeProbe = false;
        // Its values came as the driver reads them: where the select reads
        // doubles exactly (PacksValues), it runs again.
        if (!text && !(flags & (SL_STMT_UPDATABLE | SL_STMT_SCROLLABLE)) && !PacksValues(*s_))
            probe = std::move(s_->def->probe);
        s_->def->probe.reset();
    }
    s_->laid = false;
    s_->describeOnRun = false;
    if (!s_->def->deferred) LayBuffers(*s_);
    const size_t row = s_->def->rowLength;
    s_->order.clear();
    s_->editMode = SL_EDIT_NONE;
    s_->mode = SelectMode::None;
    s_->current = 0;
    s_->bulkRows = 0;
    s_->available = false;
    const bool tookProbe = probe != nullptr;
    if (probe) {
        s_->select = std::move(probe);
        s_->select->set_rowset(s_->selectRowset(), row);
    } else if (!(flags & SL_OPEN_ONDEMAND)) {
        s_->select = std::make_unique<SL_STATEMENT>(s_->conn(), flags & 0xffff, s_->selectRowset(), row);
    }
    s_->open = true;
    if (s_->laid && s_->layoutHook) s_->layoutHook();
    if (flags & SL_OPEN_OWNTEXT) {
        // A taken probe has run its query: its rows are read as they stand.
        if (tookProbe) return (Prepare(*s_, SelectMode::All, {}, {}, true) && Start(*s_)) || true;
        return all() || true;
    }
    return 1;
}

void SL_TABLE::set_layout_hook(std::function<void()> hook) {
    if (!s_) s_ = std::make_unique<State>();
    s_->layoutHook = std::move(hook);
}

int SL_TABLE::close() {
    if (!s_) return 0;
    const int was = s_->open;
    if (s_->open && s_->bulkRows) flush_bulk_insert();  // pending bulk rows are sent, not dropped
    s_->select.reset();
    s_->writer.reset();
    s_->writerText.clear();
    s_->work.clear();
    s_->rowset.clear();
    s_->keyValues.clear();
    s_->bulk.clear();
    s_->longFetched.clear();
    s_->longWork.clear();
    s_->longRead.clear();
    s_->longBulk.clear();
    s_->order.clear();
    s_->open = false;
    s_->laid = false;
    s_->describeOnRun = false;
    s_->available = false;
    s_->mode = SelectMode::None;
    return was;
}

int SL_TABLE::close_statements() {
    if (!s_) return 0;
    if (s_->select && s_->mode != SelectMode::None) {
        s_->select->end(0);
        s_->select->unbind_cols();
        s_->select->unbind_params();
        s_->mode = SelectMode::None;
    }
    if (s_->openFlags & SL_OPEN_ONDEMAND) {
        s_->select.reset();
        s_->writer.reset();
        s_->writerText.clear();
    }
    return 1;
}

void sl::LayBuffers(SL_TABLE::State& s) {
    s.longCols.clear();
    s.wholeCols.clear();
    for (unsigned short i = 0; i < s.def->columns.size(); ++i) {
        if (IsLong(s.def->columns[i])) s.longCols.push_back(i);
        if (ReadsWhole(s.def->columns[i])) s.wholeCols.push_back(i);
    }
    std::sort(s.longCols.begin(), s.longCols.end(), [&](unsigned short a, unsigned short b) {
        return s.def->columns[a].resultCol < s.def->columns[b].resultCol;
    });
    s.longWork.assign(s.keepsOutside() ? s.def->columns.size() : 0, {});
    s.longRead = s.longWork;
    s.longFetched.clear();
    s.longBulk.clear();
    const size_t row = s.def->rowLength;
    s.work.assign(row, 0);
    s.readRow.assign(row, 0);
    s.keyValues.assign(row, 0);
    s.rowset.assign(row * s.rowsetSize, 0);
    s.clearPacked();
    s.boundStride = row;
    s.changed.assign(s.def->columns.size(), false);
    s.laid = true;
    // The statement made before the layout binds rows of this length (its
    // handle made first: a rowset is set on a handle only).
    if (s.select && s.select->get_hstmt()) s.select->set_rowset(s.selectRowset(), row);
}

bool sl::Ready(SL_TABLE::State& s) {
    if (!s.def) return false;
    if (s.def->deferred && !LayOutDeferred(*s.def, nullptr)) return !s.open;
    if (s.open && !s.laid && s.def->hasLayout) {
        LayBuffers(s);
        if (s.layoutHook) s.layoutHook();
    }
    return !s.open || s.laid;
}
