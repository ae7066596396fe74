// Calls one function of each installed library; exits with 0 when all three answer as expected.
#include <cstdio>
#include <cstring>
#include <vector>

#include "brevane/index_sets.h"
#include "palletscan/qzpl_api.h"
#include "qz_camera_api.h"

int main()
{
    const char* camlink = SqGetApiVersion();
    const std::vector<int> left = std::vector<int>{1, 2, 2, 3} - std::vector<int>{2, 3};
    const char* palletscan = QZPL_GetVersion(nullptr);
    std::printf("camlink %s, cloudops %zu indices left, palletscan %s\n", camlink ? camlink : "(null)", left.size(),
                palletscan ? palletscan : "(null)");
    const bool ok = camlink && *camlink && left == std::vector<int>{1, 2} && palletscan && *palletscan;
    return ok ? 0 : 1;
}
