// hy-server: the loopback control-plane server.
#include <string>
#include <vector>

#include "main/hub.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return hy::web::hub::run(args);
}
