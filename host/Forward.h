/*
 * Forward declarations let headers name the host interfaces without including their definitions.
 */
#pragma once

namespace host {

class HostApplication;
class HostDocument;
class HostFrame;
class HostSheet;

} // namespace host
