#include "fakes/ScriptedDriver.h"

#include <stdexcept>

#include "engine/FiscalPrinter.h"
#include "link/ComError.h"
#include "link/DriverError.h"

namespace tamok_test {

std::string FrameOf(const std::string& data) {
  std::string body(1, char(data.size()));
  body += data;
  uint8_t lrc = 0;
  for (char c : body) lrc ^= uint8_t(c);
  return std::string(1, '\x02') + body + char(lrc);
}

std::string Hex(const std::string& text) {
  std::string bytes;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    bytes += char(std::stoi(text.substr(i, 2), nullptr, 16));
    i += 2;
  }
  return bytes;
}

void ScriptedLink::AnswerData(const std::string& data) { AnswerFrame(FrameOf(data)); }

void ScriptedLink::AnswerFrame(const std::string& frame) {
  ScriptedReply r;
  r.answer = frame;
  replies.push_back(r);
}

void ScriptedLink::AnswerOk(uint8_t code, const std::string& payload) {
  AnswerData(std::string(1, char(code)) + '\0' + payload);
}

void ScriptedLink::AnswerError(uint8_t code, uint8_t error) {
  AnswerData(std::string(1, char(code)) + char(error));
}

void ScriptedLink::Silence(int count) {
  for (int i = 0; i < count; ++i) FailDriver(E_NOHARDWARE, GetDriverText(E_NOHARDWARE));
}

void ScriptedLink::FailDriver(int32_t code, const std::string& message) {
  ScriptedReply r;
  r.kind = ScriptedReply::Kind::DriverError;
  r.code = code;
  r.message = message;
  replies.push_back(r);
}

void ScriptedLink::FailCom(uint32_t hresult, const std::string& message) {
  ScriptedReply r;
  r.kind = ScriptedReply::Kind::ComError;
  r.code = int32_t(hresult);
  r.message = message;
  replies.push_back(r);
}

void ScriptedLink::FailOther(const std::string& message) {
  ScriptedReply r;
  r.kind = ScriptedReply::Kind::OtherError;
  r.message = message;
  replies.push_back(r);
}

std::vector<std::string> ScriptedLink::Frames() const {
  std::vector<std::string> frames;
  for (const auto& s : sent) frames.push_back(s.frame);
  return frames;
}

ScriptedDriver::ScriptedDriver(std::shared_ptr<ScriptedLink> link) : link_(std::move(link)) {}

ScriptedDriver::~ScriptedDriver() { ++link_->destroyed; }

void ScriptedDriver::OpenPort() {
  ++link_->openPorts;
  link_->lastByteTimeout = ByteTimeout;
  link_->lastComNumber = ComNumber;
  link_->lastBaudRate = BaudRate;
}

void ScriptedDriver::ClosePort() { ++link_->closePorts; }

void ScriptedDriver::SendCommand(int32_t timeoutMs, const std::string& frame) {
  link_->sent.push_back({timeoutMs, frame});
  Answer.clear();
  if (link_->replies.empty()) RaiseDriverError(E_NOHARDWARE);
  const ScriptedReply r = link_->replies.front();
  link_->replies.pop_front();
  switch (r.kind) {
    case ScriptedReply::Kind::Answer:
      Answer = r.answer;
      return;
    case ScriptedReply::Kind::DriverError:
      throw EDriverError(r.code, r.message);
    case ScriptedReply::Kind::ComError:
      throw EComError(uint32_t(r.code), r.message);
    case ScriptedReply::Kind::OtherError:
      throw std::runtime_error(r.message);
  }
}

bool ScriptedDriver::FetchHeldAnswer() {
  ++link_->fetches;
  if (link_->held.empty()) return false;
  Answer = link_->held.front();
  link_->held.pop_front();
  return true;
}

void ScriptedDriver::Install(TFiscalPrinter& engine, std::shared_ptr<ScriptedLink> link) {
  engine.SetDriverFactory([link](TFiscalPrinter&, int32_t connectionType) {
    link->created.push_back(connectionType);
    return std::make_unique<ScriptedDriver>(link);
  });
}

}  // namespace tamok_test
