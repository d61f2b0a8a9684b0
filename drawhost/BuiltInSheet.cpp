/*
 * Makes sheets and the main frame callable by dispatch id: each class has its own table, and its
 * invoke checks the id and argument count against that table before it acts.
 */
#include "BuiltInSheet.h"

#include "BuiltInFrame.h"
#include "DispatchHelpers.h"

namespace drawhost {

using automation::Variant;
using namespace dispatch;

const automation::DispatchTable& BuiltInSheet::Table() {
    static const automation::DispatchTable table("Sheet", {{"GetName", 1, Call, 0, 0}});
    return table;
}

Variant BuiltInSheet::invoke(int32_t dispid, automation::InvokeKind /*kind*/, std::vector<Variant>& args) {
    member(Table(), dispid, args);
    // The table has a single member, so an id that got past member() can only be GetName.
    return Variant::fromString(name_);
}

const automation::DispatchTable& BuiltInFrame::Table() {
    static const automation::DispatchTable table("Frame", {
                                                              {"GetHWnd", 1, Call, 0, 0},
                                                              {"EnableWindow", 2, Call, 1, 0},
                                                          });
    return table;
}

Variant BuiltInFrame::invoke(int32_t dispid, automation::InvokeKind /*kind*/, std::vector<Variant>& args) {
    member(Table(), dispid, args);
    if (dispid == 1)
        return Variant::fromInt32(GetHWnd());
    // Id 2 is what remains, and its argument count has been checked, so args[0] exists.
    EnableWindow(args[0].toBool());
    return {};
}

} // namespace drawhost
