#pragma once

#include <cstdint>

namespace drawhost {

// The error codes that OpenDoc6 reports and DrawingError carries; each comes with a
// message that names the file and the reason (LastErrorText).
namespace errc {
inline constexpr int32_t FileNotFound = 2;
inline constexpr int32_t Unreadable = 3;
inline constexpr int32_t UnsupportedFormat = 4;
inline constexpr int32_t Corrupt = 5;
inline constexpr int32_t Encrypted = 6;
inline constexpr int32_t NoSheets = 7;
inline constexpr int32_t BadSize = 8;
inline constexpr int32_t OutOfMemory = 9;
inline constexpr int32_t RenderFailed = 10;
inline constexpr int32_t WriteFailed = 11;
inline constexpr int32_t NoSuchSheet = 12;
} // namespace errc

} // namespace drawhost
