// Graphics commands of the fake register (see FakeRegisterGraphics.h).
#include "fakes/FakeRegisterGraphics.h"

#include <memory>

#include "fakes/FakeHandlerKit.h"
#include "fakes/FakeRegisterService.h"

namespace fakereg {

namespace {

constexpr size_t kLineBytes = 40;

uint64_t Field(std::string_view request, size_t at, size_t size) {
  uint64_t v = 0;
  for (size_t i = 0; i < size; ++i) v |= uint64_t(uint8_t(request[at + i])) << (8 * i);
  return v;
}

using Body = uint8_t (*)(GraphicsState& g, std::string_view request);

// The body gives an error byte, or 0 for a good answer that carries the operator.
void Add(FakeRegister& reg, uint8_t code, size_t length, bool exact, Body body) {
  AddFramed(reg, code, Frame{Access::Operator, length, exact},
            [body](FakeRegister& r, std::string_view request, int op) {
              if (const uint8_t error = body(Graphics(r), request); error != 0) Refuse(error);
              return std::string(1, char(op));
            });
}

uint8_t Load(GraphicsState& g, int line, std::string_view request, size_t at) {
  if (line >= g.LineCount) return kErrBadParameters;
  g.Lines[line] = std::string(request.substr(at, kLineBytes));
  g.Loads.push_back(line);
  return 0;
}

uint8_t DrawRange(GraphicsState& g, int first, int last) {
  if (first > last || last >= g.LineCount) return kErrBadParameters;
  g.Draws.emplace_back(first, last);
  return 0;
}

}  // namespace

GraphicsState& Graphics(FakeRegister& reg) {
  if (!reg.State.GraphicsData) reg.State.GraphicsData = std::make_shared<GraphicsState>();
  return *reg.State.GraphicsData;
}

void RegisterGraphicsCommands(FakeRegister& reg) {
  Graphics(reg);
  Add(reg, 0xC0, 6 + kLineBytes, true, [](GraphicsState& g, std::string_view r) {
    return Load(g, int(Field(r, 5, 1)), r, 6);
  });
  Add(reg, 0xC1, 7, true, [](GraphicsState& g, std::string_view r) {
    return DrawRange(g, int(Field(r, 5, 1)), int(Field(r, 6, 1)));
  });
  Add(reg, 0xC2, 10, true, [](GraphicsState& g, std::string_view r) {
    g.Barcodes.push_back(Field(r, 5, 5));
    return uint8_t(0);
  });
  Add(reg, 0xC3, 9, true, [](GraphicsState& g, std::string_view r) {
    return DrawRange(g, int(Field(r, 5, 2)), int(Field(r, 7, 2)));
  });
  Add(reg, 0xC4, 7 + kLineBytes, true, [](GraphicsState& g, std::string_view r) {
    return Load(g, int(Field(r, 5, 2)), r, 7);
  });
  Add(reg, 0xC5, 7, false, [](GraphicsState& g, std::string_view r) {
    g.PrintedLines.emplace_back(int(Field(r, 5, 2)), std::string(r.substr(7)));
    return uint8_t(0);
  });
}

}  // namespace fakereg
