// The debug dump of a control's received bytes (the "SaveData" option of the dataset and the
// transaction): one file per load or post, named after the page and the control, written only
// into the diagnostics folder.
#pragma once

#include <string>

namespace plat::web {
class ClientSite;
}

// Makes the dump file and returns its name: the page's file name without its extension, "__",
// the control's ambient display name, "__", the local date as yyyyMMdd, "_", the local time as
// HHmmss and ".dat" (at most 255 characters). The file is made in the folder of the setting
// "diagnostics_folder" only (platform/sys/diagnostics.h: mode 0600, a link in its place not
// followed); empty when there is no such folder or the file cannot be made. Later bytes go
// to it through plat::diag::AppendCaptureFile with this name.
std::string MakeDumpFile(plat::web::ClientSite* site);
