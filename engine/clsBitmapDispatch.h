#pragma once

#include "clsBitmap.h"

#include "platform/automation/MemberTable.h"

namespace engine {

// The members of _clsBitmap, one row each in slot order: what clsBitmap::Table() and
// clsBitmap::invoke are made from, and what the D-Bus server exports.
const automation::MemberTable<clsBitmap>& clsBitmapMembers();

} // namespace engine
