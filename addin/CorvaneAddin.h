#pragma once

#include <cstdint>
#include <memory>

namespace automation {
class DispatchObject;
}

namespace host::addin {

// The add-in interface that the drawing host declares and calls: once after loading
// the add-in, and once before unloading it.
class CorvaneAddin {
public:
    virtual ~CorvaneAddin() = default;

    // `ThisCorvane` is the host's application object; `Cookie` identifies the add-in
    // to the host in its menu calls. Fails with E_FAIL (and adds nothing) for a host
    // whose revision is not newer than "13" or when no string table can be read.
    virtual bool ConnectToCorvane(std::shared_ptr<automation::DispatchObject> ThisCorvane, int32_t Cookie) = 0;
    virtual bool DisconnectFromCorvane() = 0;
};

} // namespace host::addin
