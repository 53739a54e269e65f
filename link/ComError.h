#pragma once
// A failed COM call (server drivers over DCOM): the HRESULT and the system's message. The
// engine turns it into -16 and releases the driver, so the next command connects afresh.
#include <cstdint>
#include <stdexcept>
#include <string>

class EComError : public std::runtime_error {
 public:
  EComError(uint32_t errorCode, const std::string& message)
      : std::runtime_error(message), ErrorCode(errorCode) {}
  uint32_t ErrorCode;  // the HRESULT
};
