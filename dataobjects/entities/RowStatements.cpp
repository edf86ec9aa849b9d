#include "dataobjects/entities/RowStatements.h"

#include <sql.h>
#include <sqlext.h>

#include "dataobjects/core/DataEngine.h"
#include "storage/sulkan3.h"

namespace tessor {

HRESULT RunWithKey(const DboLink& link, const char* sql, std::int32_t key) {
    SL_CONNECT* c = link.session ? link.session->GetConnection(0) : nullptr;
    if (!c) return DBO_E_FAIL;
    SL_STATEMENT s(c, 0, 1, 0);
    SQLINTEGER value = key;
    long indicator = 0;
    if (s.get_hstmt() && s.bind_param(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &indicator) &&
        s.execute_direct(sql))
        return com::S_OK;
    if (link.engine) {
        SL_ENVIRON* env = c->get_environ();
        link.engine->Log().LogErrorMessage("%s failed: %s", sql, env && env->get_error_text() ? env->get_error_text() : "");
    }
    return DBO_E_FAIL;
}

}  // namespace tessor
