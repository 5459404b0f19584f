#include "state/record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "state/current.h"

namespace resitab {

tbl_record state_record() {
    tbl_record r;
    r.curset = curset;
    r.printset = printset;
    r.diskset = diskset;
    r.fileset = fileset;
    r.table_type = table_type;
    copy_entry_values(r.slot, entry_or_empty(cust));
    std::memcpy(r.custompt, custompt, sizeof r.custompt);
    std::memcpy(r.customits, customits, sizeof r.customits);
    std::memcpy(r.code, current_entry().code, sizeof r.code);
    return r;
}

int16_t record_table(const tbl_record& r) {
    for (int16_t i = 0; i < cust; ++i)
        if (std::strcmp(table_list[static_cast<size_t>(i)].code, r.code) == 0) return i;
    return std::strcmp(r.slot.code, r.code) == 0 ? cust : -1;
}

void take_record(const tbl_record& r, int16_t n) {
    curset = r.curset; // its binding is made again below
    printset = r.printset;
    diskset = r.diskset;
    fileset = r.fileset;
    table_type = r.table_type;
    table_entry& s = table_list[static_cast<size_t>(cust)];
    copy_entry_values(s, r.slot);
    std::free(s.info); // the custom slot has no description
    s.info = nullptr;
    std::copy(std::begin(r.custompt), std::end(r.custompt), custompt);
    std::copy(std::begin(r.customits), std::end(r.customits), customits);
    std::memcpy(last_code, r.code, sizeof last_code);
    t = n;

    // The stored range, narrowed to the table's limits.  A range that lies
    // wholly outside them (the catalogue changed since the save) becomes
    // the table's full range, so the current table always has one.
    const table_entry& e = current_entry();
    curset.low_f = std::max(curset.low_f, e.tmin_f);
    curset.high_f = std::min(curset.high_f, e.tmax_f);
    if (curset.low_f >= curset.high_f) {
        curset.low_f = e.tmin_f;
        curset.high_f = e.tmax_f;
    }
    bind_current();
}

} // namespace resitab
