// The area record: its name, one-bit writes and the group filter.
#include "areas/areas.h"

std::string_view AreaNameView(const AreaRecord& R) {
  int Len = R.Bytes[OffName];
  if (Len > NameMax) Len = NameMax;  // a damaged length byte never reads past the record
  return std::string_view(reinterpret_cast<const char*>(R.Bytes + OffName + 1), size_t(Len));
}

std::string AreaName(const AreaRecord& R) { return std::string(AreaNameView(R)); }

std::string_view ShownAreaName(const AreaRecord& R) {
  const std::string_view Name = AreaNameView(R);
  return Name.empty() ? std::string_view("[Unused]") : Name;
}

void SetBit(uint16_t Bit, uint16_t Value, uint8_t& Byte) {
  uint8_t Mask = Bit <= 7 ? uint8_t(1u << Bit) : uint8_t(0);
  if (Value == 1)
    Byte = uint8_t(Byte | Mask);
  else
    Byte = uint8_t(Byte & ~Mask);
}

bool GroupMatches(const AreaRecord& R, int16_t GroupNumber, bool AltGroups) {
  const uint8_t G = uint8_t(GroupNumber & 0xFF);
  if (G == 0 || G == R.Bytes[OffGroup]) return true;
  if (!AltGroups) return false;
  if (R.Bytes[OffAttribute2] & 1) return true;  // included in all groups
  for (int I = 0; I < 3; ++I)
    if (R.Bytes[OffAltGroups + 2 * I] == G) return true;
  return false;
}
