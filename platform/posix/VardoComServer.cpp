// There is no COM natively: the DCOM connection is never available here.
#include "link/ComError.h"
#include "link/TCPDriver.h"

std::unique_ptr<TVardoServer> CreateVardoComServer(const std::string&) {
  throw EComError(kHrClassNotRegistered, "DCOM недоступен на этой системе");
}
