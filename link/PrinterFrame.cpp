#include "link/PrinterFrame.h"

#include "link/DriverError.h"
#include "link/StringUtils.h"

uint8_t TPrinterFrame::CheckByte(std::string_view bytes) {
  uint8_t value = 0;
  for (char c : bytes) value ^= static_cast<uint8_t>(c);
  return value;
}

std::string TPrinterFrame::Build(std::string_view data) {
  // A longer length would wrap, and the register would read the rest of the frame as
  // garbage.
  if (data.empty() || data.size() > MaxDataLength)
    throw EDriverError(E_UNKNOWN, FormatText("Неверная длина данных команды: %u байт",
                                             static_cast<unsigned>(data.size())));
  std::string frame(1, static_cast<char>(STX));
  frame += static_cast<char>(data.size());
  frame += data;
  frame += static_cast<char>(CheckByte(std::string_view(frame).substr(LengthAt)));
  return frame;
}

std::string_view TPrinterFrame::Data(std::string_view frame) {
  if (frame.size() <= DataAt || static_cast<uint8_t>(frame[0]) != STX) return {};
  return frame.substr(DataAt, static_cast<uint8_t>(frame[LengthAt]));
}

size_t TPrinterFrame::CheckByteAt(std::string_view frame) {
  return DataAt + static_cast<uint8_t>(frame[LengthAt]);
}

bool TPrinterFrame::CheckByteHolds(std::string_view frame) {
  if (frame.size() < 2) return false;
  return CheckByte(frame.substr(LengthAt, frame.size() - 2)) == static_cast<uint8_t>(frame.back());
}

uint8_t TPrinterFrame::CommandCode(std::string_view frame) {
  return frame.size() > DataAt ? static_cast<uint8_t>(frame[DataAt + CodeAt]) : 0;
}

TPrinterFrame::TAnswer TPrinterFrame::SplitAnswer(std::string_view data) {
  if (data.size() < PayloadAt) RaiseDriverError(E_ANSWERLENGTH);
  TAnswer answer;
  answer.Code = static_cast<uint8_t>(data[CodeAt]);
  answer.Error = static_cast<uint8_t>(data[ErrorAt]);
  answer.Payload = data.substr(PayloadAt);
  return answer;
}

TPrinterFrame::TAnswer TPrinterFrame::CheckAnswer(std::string_view answer) {
  if (answer.size() < Overhead) RaiseDriverError(E_ANSWERLENGTH);
  if (static_cast<uint8_t>(answer[0]) != STX) RaiseDriverError(E_NOHARDWARE);
  if (static_cast<uint8_t>(answer[LengthAt]) != answer.size() - Overhead) RaiseDriverError(E_ANSWERLENGTH);
  if (!CheckByteHolds(answer)) RaiseDriverError(E_NOHARDWARE);
  return SplitAnswer(Data(answer));
}
