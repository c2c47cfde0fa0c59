// A throw, where Debian's wasm C++ runtime has no unwinding. This code throws in two cases only,
// and neither is caught to carry on: ProgramExit ends the program (DOS function 4Ch, a stop
// request) and a std::exception is a fault of the host code. So a throw hands over to the
// page, which drops the program's stack (a JavaScript exception through the wasm frames) and
// ends the instance's run there; the handlers on the way (Machine::RunProgram's) never run,
// and the front end finishes the run in their place.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "machine/Machine.h"
#include "web/PageImports.h"

extern "C" {

// Never freed: the run the exception ends is over.
void* __cxa_allocate_exception(size_t size) noexcept { return std::malloc(size); }

void __cxa_free_exception(void* object) noexcept { std::free(object); }

[[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*)(void*)) {
    if (*type == typeid(ProgramExit)) PageProgramExit(static_cast<ProgramExit*>(object)->exitCode);
    // Everything else this code throws is a std::exception (its first and only base).
    const char* what = static_cast<std::exception*>(object)->what();
    PageFault(what, std::strlen(what));
}

}  // extern "C"
