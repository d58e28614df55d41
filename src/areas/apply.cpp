// APPLY: a CSV in the form LIST --csv writes, as a spreadsheet gives it
// back. Each row's cells become SET's assignments for its own area; the
// whole file is checked before the board is touched, and the pass then lays
// each area's assignments over its record, as SET does.
#include <algorithm>

#include "areas/areas.h"
#include "platform/platform.h"

bool ReadCsv(std::string_view Text, std::vector<std::vector<std::string>>& Rows,
             std::string& Why) {
  Rows.clear();
  size_t I = 0;
  const size_t N = Text.size();
  // Whether each row is one empty field that was never quoted: an empty line.
  std::vector<bool> Blank;
  while (I < N) {
    std::vector<std::string> Row;
    bool Quoted = false, End = false;
    while (!End) {
      std::string Field;
      if (I < N && Text[I] == '"') {
        Quoted = true;
        ++I;
        for (;;) {
          if (I >= N) {
            Why = "row " + std::to_string(Rows.size() + 1) +
                  ": a quoted field has no closing quote";
            return false;
          }
          if (Text[I] == '"') {
            if (I + 1 < N && Text[I + 1] == '"') {
              Field += '"';
              I += 2;
              continue;
            }
            ++I;
            break;
          }
          Field += Text[I++];
        }
        if (I < N && Text[I] != ',' && Text[I] != '\r' && Text[I] != '\n') {
          Why = "row " + std::to_string(Rows.size() + 1) + ", column " +
                std::to_string(Row.size() + 1) + ": text after the closing quote of a field";
          return false;
        }
      } else {
        while (I < N && Text[I] != ',' && Text[I] != '\r' && Text[I] != '\n') Field += Text[I++];
      }
      Row.push_back(std::move(Field));
      if (I >= N) {
        End = true;
      } else if (Text[I] == ',') {
        ++I;
      } else {  // CRLF, LF or a lone CR
        if (Text[I] == '\r' && I + 1 < N && Text[I + 1] == '\n') ++I;
        ++I;
        End = true;
      }
    }
    Blank.push_back(!Quoted && Row.size() == 1 && Row[0].empty());
    Rows.push_back(std::move(Row));
  }
  while (!Rows.empty() && Blank[Rows.size() - 1]) Rows.pop_back();
  return true;
}

namespace {

bool AreaNumber(std::string_view S, int& V) {
  if (S.empty() || S.size() > 5) return false;
  V = 0;
  for (char C : S) {
    if (C < '0' || C > '9') return false;
    V = V * 10 + (C - '0');
  }
  return V >= 1 && V <= 32767;
}

std::string Quoted(std::string_view Cp437) {
  return "\"" + platform::Cp437ToUtf8Text(Cp437) + "\"";
}

}  // namespace

bool MakeApplyPlan(std::string_view Utf8, SetPlan& Plan, std::string& Why) {
  if (Utf8.substr(0, 3) == "\xEF\xBB\xBF") Utf8.remove_prefix(3);
  std::vector<std::vector<std::string>> Rows;
  if (!ReadCsv(platform::Utf8ToCp437(Utf8), Rows, Why)) return false;
  if (Rows.empty()) {
    Why = "row 1: no header row; the first row names the columns of LIST --csv";
    return false;
  }
  const std::vector<std::string>& Head = Rows[0];
  std::vector<int> Columns;
  int AreaAt = -1;
  for (size_t C = 0; C < Head.size(); ++C) {
    const std::string At = "row 1, column " + std::to_string(C + 1) + ": ";
    const int Col = ListColumnByName(Head[C]);
    if (Col < 0) {
      Why = At + "no column " + Quoted(Head[C]) + " in LIST --csv";
      return false;
    }
    if (std::find(Columns.begin(), Columns.end(), Col) != Columns.end()) {
      Why = At + "the column " + ListColumnName(Col) + " comes twice";
      return false;
    }
    if (Col == ColumnArea) AreaAt = int(C);
    Columns.push_back(Col);
  }
  if (AreaAt < 0) {
    Why = "row 1: no area column; each row names its area there";
    return false;
  }
  Plan.RowOf.assign(1, 0);
  Plan.PerArea.assign(1, {});
  for (size_t R = 1; R < Rows.size(); ++R) {
    const std::vector<std::string>& Row = Rows[R];
    const std::string AtRow = "row " + std::to_string(R + 1) + ", column ";
    if (Row.size() != Head.size()) {
      const size_t C = std::min(Row.size(), Head.size());
      Why = AtRow +
            (C < Head.size() ? std::string(ListColumnName(Columns[C])) : std::to_string(C + 1)) +
            ": " + std::to_string(Row.size()) + (Row.size() == 1 ? " field" : " fields") +
            ", the header names " + std::to_string(Head.size());
      return false;
    }
    int Area = 0;
    if (!AreaNumber(Row[size_t(AreaAt)], Area)) {
      Why = AtRow + "area: an area number from 1 to 32767, not " + Quoted(Row[size_t(AreaAt)]);
      return false;
    }
    if (size_t(Area) >= Plan.RowOf.size()) {
      Plan.RowOf.resize(size_t(Area) + 1, 0);
      Plan.PerArea.resize(size_t(Area) + 1);
    }
    if (Plan.RowOf[size_t(Area)] > 0) {
      Why = AtRow + "area: area " + std::to_string(Area) + " again, first in row " +
            std::to_string(Plan.RowOf[size_t(Area)]);
      return false;
    }
    Plan.RowOf[size_t(Area)] = R + 1;
    std::vector<SetAssignment>& Own = Plan.PerArea[size_t(Area)];
    for (size_t C = 0; C < Row.size(); ++C) {
      if (Columns[C] == ColumnArea) continue;
      std::string Word = ListColumnName(Columns[C]);
      if (Columns[C] == 1 + FieldName)  // the LIST text; quoted so it is taken whole
        Word += "=\"" + (Row[C] == "[Unused]" ? std::string() : Row[C]) + "\"";
      else
        Word += "=" + Row[C];
      SetAssignment A;
      if (!ParseAssignment(Word, A, Why)) {
        if (Why.compare(0, 5, "SET: ") == 0) Why.erase(0, 5);
        Why = AtRow + ListColumnName(Columns[C]) + ": " + Why;
        return false;
      }
      Own.push_back(std::move(A));
    }
  }
  return true;
}

namespace {

void ApplyRow(AreaRecord& R, const ChangeStep& S) { ApplyPlan(R, *S.Plan); }

// Once the board is open: every row's area is on it, else the first row
// (in the file's order) whose area is past its end refuses the file.
bool SettleAreas(platform::BoardFiles& B, const ChangeStep& S, std::string& Why) {
  const SetPlan& Plan = *S.Plan;
  const uint64_t Records = B.AreaSize / sizeof(AreaRecord);
  size_t Row = 0, Area = 0;
  for (size_t A = size_t(Records) + 1; A < Plan.RowOf.size(); ++A)
    if (Plan.RowOf[A] > 0 && (Row == 0 || Plan.RowOf[A] < Row)) Row = Plan.RowOf[A], Area = A;
  if (Row == 0) return true;
  Why = Plan.File + ": row " + std::to_string(Row) + ", column area: no area " +
        std::to_string(Area) + ", the board has " + AreaCount(Records);
  return false;
}

}  // namespace

void ApplyFile(RunSettings& Run) {
  auto Refuse = [&](const std::string& Why) {
    platform::Reason(Why);
    Run.Refused = true;
  };
  if (Run.ApplyWords.size() != 1 || !Run.SetWords.empty())
    return Refuse("APPLY takes one FILE: a CSV in the form LIST --csv writes");
  SetPlan Plan;
  Plan.File = Run.ApplyWords[0];
  std::string Text, Why;
  if (platform::ReadWholeFile(Plan.File, Text, Why) != platform::ErrNone)
    return Refuse(Plan.File + ": " + Why);
  if (!MakeApplyPlan(Text, Plan, Why)) return Refuse(Plan.File + ": " + Why);
  Text = std::string();
  Plan.LogWords = " " + Plan.File;
  ChangeStep Change = MakeChangeStep(ApplyRow, nullptr, 0, "APPLY");
  Change.Plan = &Plan;
  Change.Settle = SettleAreas;
  const size_t Last = std::max<size_t>(Plan.RowOf.size() - 1, 1);
  uint16_t ChangedCount = 0;
  UpdatePass(Run, 1, int16_t(Last), 0, true, Change, ChangedCount);
}
