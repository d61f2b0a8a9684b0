#include "EventSource.h"

#include "AutomationError.h"

#include <algorithm>
#include <string>

namespace automation {

uint32_t EventSource::connectSink(Sink sink) {
    uint32_t cookie = nextCookie_++;
    if (nextCookie_ == 0)
        nextCookie_ = 1;
    sinks_.push_back({cookie, std::move(sink)});
    return cookie;
}

void EventSource::disconnectSink(uint32_t cookie) {
    std::erase_if(sinks_, [cookie](const Connection& c) { return c.cookie == cookie; });
}

void EventSource::raiseEvent(int32_t dispid, const std::vector<Variant>& args) {
    const DispatchMember* event = eventTable().findById(dispid);
    if (!event)
        throw AutomationError(err::ObjectDoesNotSupport,
                              "Object doesn't support this event: " + eventTable().interfaceName() + " event " +
                                  std::to_string(dispid));
    // A sink may disconnect sinks while it runs: call those connected now that are
    // still connected when their turn comes.
    std::vector<uint32_t> cookies;
    cookies.reserve(sinks_.size());
    for (const auto& c : sinks_)
        cookies.push_back(c.cookie);
    for (uint32_t cookie : cookies) {
        auto it =
            std::find_if(sinks_.begin(), sinks_.end(), [cookie](const Connection& c) { return c.cookie == cookie; });
        if (it == sinks_.end())
            continue;
        Sink sink = it->sink; // the sink may erase its own entry
        sink(*event, args);
    }
}

} // namespace automation
