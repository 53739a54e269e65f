#pragma once
// The register's frame: one layout for commands and answers, built, split and checked here
// and nowhere else.
//
//   offset 0      STX (02h)
//   offset 1      length N of the data, 0..255
//   offset 2      N data bytes, the command code first
//   offset 2 + N  check byte: the XOR of the length byte and the N data bytes (STX excluded)
//
// Data of a command: the code, for most commands the operator's password (4 bytes, least
// significant first), then the command's fields. Data of an answer: the code echoed, the
// error byte (0 when the command was done), then the payload that the command's decoder
// reads. The offsets below count from the first data byte; the log's password masks and
// the answer decoders use them.
//
// Who checks an answer:
// - On a serial line (and through the Ethernet adapter) the frame protocol reads the N + 1
//   bytes that the length byte announces and compares the check byte; an answer with a wrong
//   one is refused with NAK and never handed on (link/PrinterProtocol.h).
// - An answer that a server hands over whole is taken by CheckAnswer: the register server's
//   drivers (TCP and DCOM) and the print server's driver apply its one rule, in this order:
//     fewer than 3 bytes                        -7 "Неверная длина ответа"
//     no STX                                    -1 "Нет связи"
//     a length byte other than the size less 3  -7
//     a wrong check byte                        -1
//     data without its code and error byte      -7
//   An answer without STX or with a spoilt check byte is what noise on a line gives, so it
//   fails as a refused answer on a serial line does; a whole frame that is too short for its
//   code and error byte is the length fault that the engine reports for such an answer from
//   any line. The print server's driver needs the code and error byte itself, to tell which
//   command of a batch the answer belongs to; for the register server the last step changes
//   nothing, the engine gives the same -7.
// - The engine splits every answer it is handed with SplitAnswer (-7 without code and error
//   byte), whichever driver brought it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TPrinterFrame {
 public:
  static constexpr uint8_t STX = 0x02;
  static constexpr size_t LengthAt = 1;
  static constexpr size_t DataAt = 2;
  // STX, the length byte and the check byte.
  static constexpr size_t Overhead = 3;
  // The capacity of the length byte.
  static constexpr size_t MaxDataLength = 255;

  // Offsets in the data of both directions.
  static constexpr size_t CodeAt = 0;
  // Offsets in the data of a command.
  static constexpr size_t PasswordAt = 1;     // the operator's password (F3h: the service password)
  static constexpr size_t PasswordSize = 4;
  static constexpr size_t NewPasswordAt = 5;  // 0Dh, 65h: the tax inspector's; F3h: the service one
  static constexpr size_t TableAt = 5;        // 1Eh, 1Fh: table, row (2 bytes), field
  static constexpr size_t RowAt = 6;
  static constexpr size_t FieldAt = 8;
  static constexpr size_t ValueAt = 9;        // 1Eh: the value written
  // Offsets in the data of an answer.
  static constexpr size_t ErrorAt = 1;
  static constexpr size_t PayloadAt = 2;

  // An answer's data split into its fields; Payload points into the data it was split from.
  struct TAnswer {
    uint8_t Code = 0;
    uint8_t Error = 0;
    std::string_view Payload;
  };

  // The XOR of all bytes; 0 for none.
  static uint8_t CheckByte(std::string_view bytes);
  // The frame around the data. Data that is empty or longer than the length byte can count
  // is never sent: it raises EDriverError -8.
  static std::string Build(std::string_view data);

  // The data bytes as far as both the length byte and the frame reach; empty for what is no
  // frame (no STX, or not more than STX and the length byte).
  static std::string_view Data(std::string_view frame);
  // Where the check byte stands by the length byte (2 + N); the frame holds at least STX and
  // the length byte. It may lie beyond a frame cut short.
  static size_t CheckByteAt(std::string_view frame);
  // The last byte is the XOR of all bytes between STX and it.
  static bool CheckByteHolds(std::string_view frame);
  // The command code of a frame: its third byte, 0 when it has none.
  static uint8_t CommandCode(std::string_view frame);

  // The code, error byte and payload of an answer's data; -7 without code and error byte.
  static TAnswer SplitAnswer(std::string_view data);
  // An answer handed over whole, by the rule above; its fields when it is sound.
  static TAnswer CheckAnswer(std::string_view answer);
};
