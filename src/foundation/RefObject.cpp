/*
 * Implements the reference-counted base. Release checks the alive marker, drops the count and, at
 * zero, calls the virtual Dispose and then deletes the object. It asserts when the object was
 * never constructed through the base, was released too often, or had a Dispose that skipped the
 * base one.
 */
#include "foundation/RefObject.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "foundation/Assert.h"

namespace dax {

TRefObject::TRefObject() = default;

TRefObject::~TRefObject() {
  // Clearing the marker makes a later Release through a stale pointer fail the marker check.
  magic_ = 0;
}

void TRefObject::Dispose() {
  disposeReached_ = true;
}

std::string TRefObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // Namespaces are stripped, so "dax::gfx::TGlDevice" reports as "TGlDevice".
  if (auto pos = name.rfind("::"); pos != std::string::npos) name.erase(0, pos + 2);
  return name;
}

void TRefObject::Release() const {
  if (magic_ != kAliveMagic)
    AssertFailed("No Inherited Create call at " + ClassName(), __FILE__, __LINE__);
  int32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left > 0) return;
  // A count below zero means more releases than references.
  if (left < 0) {
    AssertFailed("Dupliacte free or _release at " + ClassName(), __FILE__, __LINE__);
  }
  // The last reference frees the object, whoever held it as const.
  auto* self = const_cast<TRefObject*>(this);
  try {
    self->Dispose();
  } catch (const EAssertionFailed&) {
    delete self;
    throw;
  } catch (...) {
    // Report, free the object, and let the original exception continue.
    ReportAssertion("Unhandled Exception at \"" + ClassName() + "\" Disposing", __FILE__, __LINE__);
    delete self;
    throw;
  }
  if (!disposeReached_) {
    // The message is built before the delete because ClassName needs the live object.
    std::string text = "Error: inherited " + ClassName() + ".Dispose not called!";
    delete self;
    AssertFailed(text, __FILE__, __LINE__);
  }
  delete self;
}

}  // namespace dax
