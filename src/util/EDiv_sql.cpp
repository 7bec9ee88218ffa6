#include "EDiv.h"

#include "platform/ado/Recordset.h"

bool EDiv::IsVazio(ado::Recordset *rstRecordset) const
{
    if (!rstRecordset)
        return false;
    bool eof = false;
    bool bof = false;
    try {
        eof = rstRecordset->Eof();
    } catch (const rt::Error &) {
    }
    try {
        bof = rstRecordset->Bof();
    } catch (const rt::Error &) {
    }
    return eof && bof;
}
