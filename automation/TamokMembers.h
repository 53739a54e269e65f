#pragma once
// The member table generated from automation/Tamok.tsv: every member of the eighteen
// interfaces in method-table order (ITamok first, each interface in declaration order), which
// is also the order of the functions in the type information of ITamok48.
#include <cstdint>

class TDispItems;

namespace tamok {

enum class TMemberKind : uint8_t { kMethod, kReadOnly, kReadWrite };

struct TMemberInfo {
  int32_t DispID;
  const char* Name;         // English
  const char* RussianName;  // the help string, Windows-1251
  TMemberKind Kind;
  uint16_t VarType;         // properties: VARTYPE of the get's value; methods: 0
  uint8_t InputOnly;        // methods that take one input value
};

extern const TMemberInfo kMembers[];
extern const int kMemberCount;
// The methods of the 1C standard interface ITamok1C, in function-table order.
extern const TMemberInfo kMembersITamok1C[];
extern const int kMemberCountITamok1C;

// Fills the method and the property list from the table, in its order. They equal what a walk
// over the type information gives (names, DISPIDs, help strings, get/put and value types; a
// test under Wine compares the two), but do not depend on the process ANSI code page.
void LoadMemberLists(TDispItems& methods, TDispItems& properties);

}  // namespace tamok
