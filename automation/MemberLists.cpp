// The member lists for name lookup, built from the generated member table.
#include "automation/TamokMembers.h"
#include "engine/DispItem.h"

namespace tamok {

void LoadMemberLists(TDispItems& methods, TDispItems& properties) {
  properties.Clear();
  methods.Clear();
  for (int i = 0; i < kMemberCount; ++i) {
    const TMemberInfo& m = kMembers[i];
    if (m.Kind == TMemberKind::kMethod) {
      methods.Add(m.DispID, m.Name, m.RussianName);
    } else {
      TDispItem& item = properties.Add(m.DispID, m.Name, m.RussianName);
      item.Readable = 1;
      item.Writable = m.Kind == TMemberKind::kReadWrite ? 1 : 0;
      item.VarType = m.VarType;
    }
  }
}

}  // namespace tamok
