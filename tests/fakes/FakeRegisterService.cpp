// Service, table and clock commands of the fake register (see FakeRegisterService.h).
#include "fakes/FakeRegisterService.h"

#include <memory>
#include <stdexcept>

#include "fakes/FakeHandlerKit.h"
#include "link/untUtil.h"

namespace fakereg {

namespace {

using Body = std::string (*)(FakeRegister& reg, ServiceState& s, std::string_view request,
                             int op);

// Runs the password check and the length check, then the body; the body gives the payload.
void Add(FakeRegister& reg, uint8_t code, Access access, size_t minLength, Body body) {
  AddFramed(reg, code, Frame{access, minLength},
            [body](FakeRegister& r, std::string_view request, int op) {
              // The state is fetched anew for each request, so the registered handler captures
              // just the body pointer and holds no reference into one state object.
              return body(r, Service(r), request, op);
            });
}

// Reads an unsigned number sent low byte first. Walking from the last byte down lets each step
// shift the higher bytes up: bytes 10h 27h give 27h, then 2710h = 10000. The cast to uint8_t keeps
// bytes of 80h and above from being sign-extended. Empty input gives 0.
uint64_t Unsigned(std::string_view bytes) {
  uint64_t value = 0;
  for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | static_cast<uint8_t>(bytes[i]);
  return value;
}

// Names go out in 40 bytes, padded with blanks.
std::string Name40(const std::string& name) {
  // Cutting comes before padding, so a longer name cannot push the fields that follow it in the
  // reply out of place.
  std::string text = name.substr(0, 40);
  text.resize(40, ' ');
  return text;
}

// With no zero byte, find gives npos and substr then takes the whole text, so a text that fills
// its field needs no terminator.
std::string UpToZero(std::string_view bytes) {
  const size_t zero = bytes.find('\0');
  return std::string(bytes.substr(0, zero));
}

// ---- Tables -------------------------------------------------------------------------------

constexpr uint8_t kPasswordTable = 2;
constexpr uint8_t kPasswordField = 1;

// Gives a reference into the map, which holds until InitTables or ResetSettings replaces the
// tables. Refuse has to leave the function, since the next line dereferences the iterator.
DeviceTable& TableOf(ServiceState& s, uint8_t number) {
  auto t = s.Tables.find(number);
  if (t == s.Tables.end()) Refuse(kErrTableUndefined);
  return t->second;
}

// Fields are numbered from 1 on the wire and stored from 0. Field 0 is refused first because field
// - 1 would index outside the vector.
const TableField& FieldOf(const DeviceTable& t, uint8_t field) {
  if (field == 0 || field > t.Fields.size()) Refuse(kErrBadParameters);
  return t.Fields[field - 1];
}

void CheckRow(const DeviceTable& t, uint16_t row) {
  if (row == 0 || row > t.Rows) Refuse(kErrBadParameters);
}

bool IsPasswordCell(uint8_t table, uint8_t field) {
  return table == kPasswordTable && field == kPasswordField;
}

// Byte 0 of a request is the code and bytes 1 to 4 the password, so the fields start at byte 5.
std::string TableStruct(FakeRegister&, ServiceState& s, std::string_view r, int) {
  const DeviceTable& t = TableOf(s, At(r, 5));
  return Name40(t.Name) + Le16(t.Rows) + Byte(static_cast<int>(t.Fields.size()));
}

std::string FieldStruct(FakeRegister&, ServiceState& s, std::string_view r, int) {
  const TableField& f = FieldOf(TableOf(s, At(r, 5)), At(r, 6));
  std::string payload = Name40(f.Name) + Byte(f.IsText ? 1 : 0) + Byte(f.Size);
  // Only numbers have bounds. Each bound is as wide as the value itself: a 2-byte field adds two
  // bytes for Min and two for Max.
  if (!f.IsText) payload += LittleEndian(f.Min, f.Size) + LittleEndian(f.Max, f.Size);
  return payload;
}

std::string ReadTable(FakeRegister& reg, ServiceState& s, std::string_view r, int) {
  const uint8_t table = At(r, 5), field = At(r, 8);
  const uint16_t row = Word(r, 6);
  const DeviceTable& t = TableOf(s, table);
  const TableField& f = FieldOf(t, field);
  CheckRow(t, row);
  // Passwords live in the register's state, where the password check can share them; the list is
  // indexed by the row itself, not by row - 1.
  if (IsPasswordCell(table, field)) return LittleEndian(reg.State.Passwords.at(row), f.Size);
  // Cells hold the bytes exactly as they travel, so no conversion is needed here or in WriteTable.
  return t.Values[row - 1][field - 1];
}

std::string WriteTable(FakeRegister& reg, ServiceState& s, std::string_view r, int) {
  const uint8_t table = At(r, 5), field = At(r, 8);
  const uint16_t row = Word(r, 6);
  DeviceTable& t = TableOf(s, table);
  const TableField& f = FieldOf(t, field);
  CheckRow(t, row);
  // Registration sets only a minimum length; here the value must fill its field exactly. The code,
  // password, table, row and field take 9 bytes, so a 40-byte text needs a request of 49. A wrong
  // length is reported before a read-only field is.
  if (r.size() != 9 + size_t(f.Size)) Refuse(kErrBadParameters);
  if (!f.Editable) Refuse(kErrFieldReadOnly);
  const std::string_view value = r.substr(9);
  if (!f.IsText) {
    const uint64_t number = Unsigned(value);
    // Both bounds are included: with a range of 1 to 99, values 0 and 100 are refused. The
    // comparison is unsigned, so it relies on bounds that are not negative.
    if (number < static_cast<uint64_t>(f.Min) || number > static_cast<uint64_t>(f.Max))
      Refuse(kErrBadParameters);
    if (IsPasswordCell(table, field)) {
      // Returns before the write to Values, so the password list stays the one place a password is
      // kept.
      reg.State.Passwords.at(row) = static_cast<uint32_t>(number);
      return {};
    }
  }
  t.Values[row - 1][field - 1] = std::string(value);
  return {};
}

// The passwords are restored together with the tables because field 1 of table 2 shows them and
// holds none of its own.
std::string InitTables(FakeRegister& reg, ServiceState& s, std::string_view, int) {
  s.Tables = ServiceState::DefaultTables();
  reg.State.Passwords = RegisterState().Passwords;
  ++s.TableInits;
  return {};
}

// ---- Clock --------------------------------------------------------------------------------

std::array<uint8_t, 3> Three(std::string_view r, size_t index) {
  return {At(r, index), At(r, index + 1), At(r, index + 2)};
}

std::string SetTime(FakeRegister&, ServiceState& s, std::string_view r, int) {
  const auto time = Three(r, 5);
  if (!IsValidTime(time[0], time[1], time[2], 0)) Refuse(kErrBadParameters);
  s.Time = time;
  return {};
}

std::string SetDate(FakeRegister&, ServiceState& s, std::string_view r, int) {
  const auto date = Three(r, 5);
  // The bytes come as day, month, year - 2000, while the check takes year, month, day: 29, 2, 24
  // is tested as 2024, 2, 29.
  if (!IsValidDate(2000 + date[2], date[1], date[0])) Refuse(kErrBadDateFormat);
  // The clock changes only when the same date comes again in 23h.
  s.PendingDate = date;
  return {};
}

std::string ConfirmDate(FakeRegister&, ServiceState& s, std::string_view r, int) {
  if (!s.PendingDate) Refuse(kErrBadOperation);
  const auto date = Three(r, 5);
  const auto pending = *s.PendingDate;
  // Cleared before the comparison, so a mismatch uses up the pending date too: the next 23h gets
  // kErrBadOperation until 22h sends a date again.
  s.PendingDate.reset();
  if (date != pending) Refuse(kErrDateMismatch);
  s.Date = date;
  return {};
}

// ---- Exchange parameters, point position -------------------------------------------------

std::string SetExchangeParam(FakeRegister&, ServiceState& s, std::string_view r, int) {
  const uint8_t baud = At(r, 6);
  if (baud > 6) Refuse(kErrBadParameters);
  s.ExchangeParams[At(r, 5)] = {baud, At(r, 7)};
  return {};
}

std::string GetExchangeParam(FakeRegister&, ServiceState& s, std::string_view r, int) {
  auto p = s.ExchangeParams.find(At(r, 5));
  if (p == s.ExchangeParams.end()) return Byte(1) + Byte(100);  // 4800 bit/s, 100 ms
  return Byte(p->second.first) + Byte(p->second.second);
}

std::string SetPointPosition(FakeRegister& reg, ServiceState&, std::string_view r, int) {
  const uint8_t position = At(r, 5);
  if (position > 1) Refuse(kErrBadParameters);
  // Changes bit 4 alone and leaves the other flags as they were. Amounts already counted are not
  // rescaled.
  if (position) reg.State.ECRFlags |= 0x0010;
  else reg.State.ECRFlags &= static_cast<uint16_t>(~0x0010);
  return {};
}

// ---- Printing and the small service commands ---------------------------------------------

std::string PrintLine(FakeRegister&, ServiceState& s, std::string_view r, int op) {
  // Serves both 12h and 17h; the code kept in the first member tells the two apart.
  s.Printed.push_back({At(r, 0), At(r, 5), UpToZero(r.substr(6))});
  return Byte(op);
}

std::string DocumentTitle(FakeRegister&, ServiceState& s, std::string_view r, int op) {
  const uint16_t number = Word(r, 35);
  // The title takes bytes 5 to 34 and the number bytes 35 and 36, which gives the minimum length
  // of 37. The request has no byte like PrintLine's byte 5, so a fixed 02h stands in that member.
  s.Printed.push_back({At(r, 0), 0x02, UpToZero(r.substr(5, 30))});
  return Byte(op) + Le16(number);
}

std::string Beep(FakeRegister&, ServiceState& s, std::string_view, int op) {
  ++s.Beeps;
  return Byte(op);
}

std::string TestRun(FakeRegister&, ServiceState& s, std::string_view, int op) {
  ++s.TestRuns;
  return Byte(op);
}

// Restores the same data as InitTables but counts separately. The clock, serial number, service
// password and cash registers are left alone.
std::string ResetSettings(FakeRegister& reg, ServiceState& s, std::string_view, int) {
  ++s.Resets;
  s.Tables = ServiceState::DefaultTables();
  reg.State.Passwords = RegisterState().Passwords;
  return {};
}

std::string CashRegister(FakeRegister&, ServiceState& s, std::string_view r, int op) {
  const auto v = s.CashRegisters.find(At(r, 5));
  // A register that was not set reads as 0 instead of being refused.
  return Byte(op) + LittleEndian(v == s.CashRegisters.end() ? 0 : v->second, 6);
}

std::string OperationRegister(FakeRegister&, ServiceState& s, std::string_view r, int op) {
  const auto v = s.OperationRegisters.find(At(r, 5));
  return Byte(op) + Le16(v == s.OperationRegisters.end() ? 0 : v->second);
}

std::string Cut(FakeRegister&, ServiceState& s, std::string_view r, int op) {
  s.Cuts.push_back(At(r, 5));
  return Byte(op);
}

std::string Screen(FakeRegister&, ServiceState& s, std::string_view r, int op) {
  s.ScreenOpen = At(r, 5) != 0;
  return Byte(op);
}

std::string Presenter(FakeRegister&, ServiceState& s, std::string_view r, int op) {
  s.PresenterKept = At(r, 5) != 0;
  return Byte(op);
}

std::string SetServicePassword(FakeRegister&, ServiceState& s, std::string_view r, int) {
  // The service password sits in bytes 1 to 4, where other commands carry the operator's. It is
  // compared here because the command is registered with Access::None. The new one follows in
  // bytes 5 to 8.
  if (static_cast<uint32_t>(Unsigned(r.substr(1, 4))) != s.SCPassword) Refuse(kErrBadPassword);
  s.SCPassword = static_cast<uint32_t>(Unsigned(r.substr(5, 4)));
  return {};
}

std::string SetLongSerial(FakeRegister&, ServiceState& s, std::string_view r, int) {
  // Seven FFh bytes mean that no number is entered, so once another value is stored a second 0Eh
  // is refused.
  if (s.LongSerial != std::string(7, '\xFF')) Refuse(kErrSerialAlreadySet);
  s.LongSerial = std::string(r.substr(5, 7));
  return {};
}

std::string GetLongSerial(FakeRegister&, ServiceState& s, std::string_view, int op) {
  return Byte(op) + s.LongSerial + s.LongRNM;
}

}  // namespace

// ---- Table model ----------------------------------------------------------------------------

DeviceTable DeviceTable::Make(std::string name, uint16_t rows, std::vector<TableField> fields) {
  DeviceTable t;
  t.Name = std::move(name);
  t.Rows = rows;
  t.Fields = std::move(fields);
  // Every cell is created at its full field width, filled with zeros, so ReadTable returns the
  // right length even for cells that were not set.
  t.Values.assign(rows, {});
  for (auto& row : t.Values)
    for (const TableField& f : t.Fields) row.emplace_back(f.Size, '\0');
  return t;
}

// Rows and fields count from 1, and at() throws on a wrong one. Range and Editable are not
// checked, so defaults can be put into read-only fields.
void DeviceTable::SetNumber(uint16_t row, uint8_t field, int64_t value) {
  Values.at(row - 1).at(field - 1) = LittleEndian(value, Fields.at(field - 1).Size);
}

void DeviceTable::SetText(uint16_t row, uint8_t field, const std::string& text) {
  std::string bytes = text.substr(0, Fields.at(field - 1).Size);
  bytes.resize(Fields.at(field - 1).Size, '\0');
  Values.at(row - 1).at(field - 1) = bytes;
}

int64_t DeviceTable::Number(uint16_t row, uint8_t field) const {
  return static_cast<int64_t>(Unsigned(Values.at(row - 1).at(field - 1)));
}

std::string DeviceTable::Text(uint16_t row, uint8_t field) const {
  return UpToZero(Values.at(row - 1).at(field - 1));
}

// Builds a new set on each call, so the constructor and both resets start from equal data. Numbers
// absent from the map, such as 3, are refused by TableOf.
std::map<uint8_t, DeviceTable> ServiceState::DefaultTables() {
  std::map<uint8_t, DeviceTable> tables;

  // A field's position in the list is its number on the wire, so inserting one renumbers those
  // after it. The cash limit takes 5 bytes because 9999999999 exceeds the 4-byte maximum of
  // 4294967295.
  DeviceTable mode = DeviceTable::Make(
      "Тип и режим кассы", 1,
      {{"Номер кассы в магазине", false, 1, 1, 99},
       {"Автоматическое обнуление денежной наличности", false, 1, 0, 1},
       {"Звуковой сигнал", false, 1, 0, 1},
       {"Открывать денежный ящик", false, 1, 0, 1},
       {"Сумма в кассе для сигнала", false, 5, 0, 9999999999LL},
       {"Печать заголовка документа", false, 1, 0, 2},
       {"Версия таблиц", false, 2, 0, 65535, false}});
  // Make leaves zeros, and this field's minimum is 1, so it needs a value of its own.
  mode.SetNumber(1, 1, 1);
  mode.SetNumber(1, 3, 1);
  mode.SetNumber(1, 7, 12);
  tables.emplace(1, std::move(mode));

  // Field 1 is a view of the register's password list, whatever Values hold.
  DeviceTable passwords = DeviceTable::Make("Пароли кассиров и администраторов", 30,
                                            {{"Пароль", false, 4, 0, 99999999},
                                             {"Имя", true, 21}});
  for (uint16_t row = 1; row <= 28; ++row)
    passwords.SetText(row, 2, "Кассир " + std::to_string(row));
  passwords.SetText(29, 2, "АДМИНИСТРАТОР");
  passwords.SetText(30, 2, "СИСТЕМНЫЙ АДМИНИСТРАТОР");
  tables.emplace(2, std::move(passwords));

  DeviceTable text = DeviceTable::Make("Текст в чеке", 12, {{"Строка", true, 40}});
  text.SetText(4, 1, "  ООО \"РОМАШКА\"");
  text.SetText(5, 1, "  г. Москва, ул. Садовая, 1");
  text.SetText(6, 1, "  ДОБРО ПОЖАЛОВАТЬ!");
  tables.emplace(4, std::move(text));

  DeviceTable payments = DeviceTable::Make("Наименования типов оплаты", 4, {{"Наименование", true, 10}});
  payments.SetText(1, 1, "НАЛИЧНЫМИ");
  tables.emplace(5, std::move(payments));

  // Rates are in hundredths of a percent: 1800 is 18.00%, and the limit of 9999 is 99.99%.
  DeviceTable taxes = DeviceTable::Make("Налоговые ставки", 4,
                                        {{"Налоговая ставка", false, 2, 0, 9999},
                                         {"Название налога", true, 10}});
  taxes.SetNumber(1, 1, 1800);
  taxes.SetText(1, 2, "НДС 18%");
  taxes.SetNumber(2, 1, 1000);
  taxes.SetText(2, 2, "НДС 10%");
  tables.emplace(6, std::move(taxes));
  return tables;
}

ServiceState::ServiceState() : Tables(DefaultTables()) {}

// Creates the state on first use, so tests and handlers may call it in either order and reach the
// same object.
ServiceState& Service(FakeRegister& reg) {
  if (!reg.State.ServiceData) reg.State.ServiceData = std::make_shared<ServiceState>();
  return *reg.State.ServiceData;
}

void RegisterServiceCommands(FakeRegister& reg) {
  Service(reg);
  // Lengths count the code, the password and the fields.
  Add(reg, 0x0E, Access::Operator, 12, SetLongSerial);
  Add(reg, 0x0F, Access::Operator, 5, GetLongSerial);
  Add(reg, 0x12, Access::Operator, 7, PrintLine);
  Add(reg, 0x13, Access::Operator, 5, Beep);
  Add(reg, 0x14, Access::Administrator, 8, SetExchangeParam);
  Add(reg, 0x15, Access::Operator, 6, GetExchangeParam);
  Add(reg, 0x16, Access::None, 1, ResetSettings);
  Add(reg, 0x17, Access::Operator, 7, PrintLine);
  Add(reg, 0x18, Access::Operator, 37, DocumentTitle);
  Add(reg, 0x19, Access::Operator, 6, TestRun);
  Add(reg, 0x1A, Access::Operator, 6, CashRegister);
  Add(reg, 0x1B, Access::Operator, 6, OperationRegister);
  // Nine bytes lead up to the value, so 10 demands at least one byte of it; WriteTable checks the
  // exact size.
  Add(reg, 0x1E, Access::Administrator, 10, WriteTable);
  Add(reg, 0x1F, Access::Operator, 9, ReadTable);
  Add(reg, 0x20, Access::Administrator, 6, SetPointPosition);
  Add(reg, 0x21, Access::Administrator, 8, SetTime);
  Add(reg, 0x22, Access::Administrator, 8, SetDate);
  Add(reg, 0x23, Access::Administrator, 8, ConfirmDate);
  Add(reg, 0x24, Access::Administrator, 5, InitTables);
  Add(reg, 0x25, Access::Operator, 6, Cut);
  Add(reg, 0x2D, Access::Operator, 6, TableStruct);
  Add(reg, 0x2E, Access::Operator, 7, FieldStruct);
  Add(reg, 0xF0, Access::Operator, 6, Screen);
  Add(reg, 0xF1, Access::Operator, 6, Presenter);
  Add(reg, 0xF3, Access::None, 9, SetServicePassword);
}

}  // namespace fakereg
