#include "KoCoreControllerEvent.h"

namespace KoCoreControllerEvent {

ArgumentMapPtr makeAnArg(int key, const boost::any& value) {
    ArgumentMapPtr arguments(new ArgumentMap());
    (*arguments)[key] = value;
    return arguments;
}

ArgumentMapPtr makeNoArg() {
    return ArgumentMapPtr(new ArgumentMap());
}

} // namespace KoCoreControllerEvent
