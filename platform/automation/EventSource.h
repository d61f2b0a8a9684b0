#pragma once

#include "DispatchTable.h"
#include "Variant.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace automation {

// The outgoing events of an automation object (its source interface), which sinks
// subscribe to as they would through a connection point. An object that raises
// events derives from this beside DispatchObject; the D-Bus server finds it there and
// forwards each event as a signal of the object's path.
//
// Events are raised on the caller's thread, synchronously, to the sinks connected at
// that moment; a sink may disconnect itself or others while being called.
class EventSource {
public:
    using Sink = std::function<void(const DispatchMember& event, const std::vector<Variant>& args)>;

    virtual ~EventSource() = default;

    // The source interface: event names and dispatch ids, in slot order.
    virtual const DispatchTable& eventTable() const = 0;

    // Returns the cookie that disconnects the sink again; never 0.
    uint32_t connectSink(Sink sink);
    // Unknown or already disconnected cookies are ignored.
    void disconnectSink(uint32_t cookie);
    size_t sinkCount() const { return sinks_.size(); }

protected:
    // Error 438 when the source interface has no event `dispid`.
    void raiseEvent(int32_t dispid, const std::vector<Variant>& args = {});

private:
    struct Connection {
        uint32_t cookie;
        Sink sink;
    };
    std::vector<Connection> sinks_;
    uint32_t nextCookie_ = 1;
};

} // namespace automation
