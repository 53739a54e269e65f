#pragma once
// Calling COM objects of other programs: an object created by its class and called by the
// names of its methods (IDispatch, DISPATCH_METHOD), as scripts call it. Windows only by
// nature; natively there is no COM and every creation fails.
//
// Values cross as COM holds them: integers as 32-bit values, texts as UTF-16 (how characters
// stand for bytes is the caller's choice). Error texts are Windows-1251.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A failed COM step: Code is the HRESULT (or the code the object reported), the message the
// system's text for it or the object's own description.
class ComError : public std::runtime_error {
 public:
  enum class Step {
    Start,   // COM itself is missing, or the class identifier is not one
    Create,  // the object could not be created or gave no IDispatch
    Name,    // the object does not know the method's name
    Call,    // the call failed, or the object raised an exception
    Result,  // the result is not of the kind asked for
  };
  ComError(Step step, uint32_t code, const std::string& message)
      : std::runtime_error(message), FailedStep(step), Code(code) {}
  Step FailedStep;
  uint32_t Code;
};

// One argument of a call, in the method's order.
struct DispatchArg {
  enum class Kind { Integer, Text, IntegerRef };
  Kind ArgKind = Kind::Integer;
  int32_t Value = 0;         // Integer
  std::u16string Chars;      // Text
  int32_t* Ref = nullptr;    // IntegerRef: given to the call, and set from it when it succeeds

  static DispatchArg Integer(int32_t value) { return {Kind::Integer, value, {}, nullptr}; }
  static DispatchArg Text(std::u16string chars) { return {Kind::Text, 0, std::move(chars), nullptr}; }
  static DispatchArg IntegerRef(int32_t& ref) { return {Kind::IntegerRef, 0, {}, &ref}; }
};

// An object called by method names; each name is looked up once. Throws ComError.
class DispatchObject {
 public:
  virtual ~DispatchObject() = default;
  // The result is not looked at.
  virtual void Call(const std::string& method, const std::vector<DispatchArg>& args) = 0;
  // The result converted to a 32-bit integer.
  virtual int32_t CallForInteger(const std::string& method, const std::vector<DispatchArg>& args) = 0;
  // The result converted to a text; an empty or null result is an empty text.
  virtual std::u16string CallForText(const std::string& method,
                                     const std::vector<DispatchArg>& args) = 0;
};

// Creates the object of the class (its identifier in registry text form) on the named
// computer (remote activation), or on this one, in or out of process, when the name is empty.
std::unique_ptr<DispatchObject> CreateDispatchObject(const std::string& classId,
                                                     const std::string& computerName);

}  // namespace platform
