// The fixed provider rows and the deployment's rows from the settings.
#include "datactl/security/security_provider_table.h"

#include "interfaces/security.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "support/ascii.h"

namespace {

struct FixedRow {
  const char16_t* key;
  const char16_t* progid;
  IID iid;
};

// The providers a deployment of this family may install. None ships with the project: on a
// machine without them, creating one fails and the row's failure action runs.
constexpr FixedRow kFixedRows[kFixedProviderRows] = {
    {u"seedsoft", u"LuUni.LuSeedSoftU.1",
     plat::GuidFromLiteral("92358171-574E-4747-AF30-C806AC1232CE")},
    {u"ariasoft", u"LuUni.LuAriaSoftU.1",
     plat::GuidFromLiteral("888D261F-AC34-4BA4-987B-07B514EF4ED8")},
    {u"pkicert", u"LuUni.LuPkiCertU.1",
     plat::GuidFromLiteral("3658A2D5-D591-4843-B69A-1F3E08684704")},
    {u"pkitoken", u"LuUni.LuPkiTokenU.1",
     plat::GuidFromLiteral("2025D7A4-D8CE-41B2-9924-90596F4908B7")},
    {u"hsmcard", u"LuUni.LuHsmCardU.1",
     plat::GuidFromLiteral("34E1C947-70F7-49F4-B2B2-5224BCF64637")},
    {u"smartcard", u"LuUni.LuSmartCardU.1",
     plat::GuidFromLiteral("3628F137-FE7C-4968-9AE6-2D276D06514A")},
    {u"mobilepki", u"LuUni.LuMobilePkiU.1",
     plat::GuidFromLiteral("9A69FADF-2195-47EC-B21A-0A8CDB3660B7")},
    {u"cloudkey", u"LuUni.LuCloudKeyU.1",
     plat::GuidFromLiteral("E4CA1116-A15A-4F85-BFDB-672EF96DF831")},
    {u"bankpki", u"LuUni.LuBankPkiU.1",
     plat::GuidFromLiteral("1A679AAB-FD80-4CE8-8733-0B1CB09781BE")},
    {u"govpki", u"LuUni.LuGovPkiU.1",
     plat::GuidFromLiteral("0342BC43-DEC8-4CD5-A765-B254D1DD3AAB")},
    {u"sitepki1", u"LuUni.LuSitePki1U.1",
     plat::GuidFromLiteral("6333A91C-C936-440A-B084-4F720136CB99")},
    {u"sitepki2", u"LuUni.LuSitePki2U.1",
     plat::GuidFromLiteral("6FE7ED49-1E3D-49C9-B6BE-F0151BAE12C6")},
    {u"legacyseed", u"LuUni.LuLegacySeedU.1",
     plat::GuidFromLiteral("F91F060C-F68B-42FE-A59D-57B4A8770342")},
    {u"legacyaria", u"LuUni.LuLegacyAriaU.1",
     plat::GuidFromLiteral("7B1F4FF1-AA6E-4BD5-B5B2-1F1E19DCCB06")},
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && support::IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && support::IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

void AddSettingRows(std::vector<SecurityProviderRow>* table) {
  const std::string text = plat::settings::Get(kSecurityProvidersSetting);
  std::string_view rest = text;
  size_t added = 0;
  while (!rest.empty() && added < kMaxAddedProviderRows) {
    const size_t end = rest.find(';');
    std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(Trim(entry.substr(0, eq)));
    std::string_view progid = Trim(entry.substr(eq + 1));
    if (key.empty() || progid.empty()) continue;
    for (char& c : key) c = support::Fold(c);
    table->push_back({plat::utf8::ToUtf16(key), plat::utf8::ToUtf16(progid), IID_ILuSubSecurityU,
                      ProviderFailure::kError, kErrProviderDeployment});
    ++added;
  }
}

}  // namespace

std::vector<SecurityProviderRow> SecurityProviderTable() {
  std::vector<SecurityProviderRow> table;
  for (size_t i = 0; i < kFixedProviderRows; ++i) {
    const FixedRow& f = kFixedRows[i];
    SecurityProviderRow row{f.key, f.progid, f.iid, ProviderFailure::kError, 0};
    if (i < 10) {
      row.error = kErrProviderRowBase + kErrProviderRowStep * static_cast<LONG>(i);
    } else if (i < 12) {
      row.error = kErrProviderDeployment;
    } else {
      row.failure = i == 12 ? ProviderFailure::kBoxSucceeds : ProviderFailure::kBoxFails;
    }
    table.push_back(std::move(row));
  }
  AddSettingRows(&table);
  return table;
}

const SecurityProviderRow* FindSecurityProvider(const std::vector<SecurityProviderRow>& table,
                                                std::u16string_view key) {
  for (const auto& row : table) {
    if (row.key == key) return &row;
  }
  return nullptr;
}
