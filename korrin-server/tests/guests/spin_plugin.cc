// A test plugin that never returns from `update` and grows its memory
// without end on request.
#include <cstdlib>
#include <vector>

#include "korrin_tile/tile.hpp"

using namespace korrin_tile;

class SpinPlugin : public Plugin {
public:
    void load(const std::map<std::string, std::string>&) override { subscribe({EventType::CustomMessage}); }

    bool update(const Event& event) override {
        if (event.name == "grow") {
            std::vector<char*> blocks;
            for (;;) {
                char* p = static_cast<char*>(std::malloc(1 << 20));
                if (!p) return false;
                p[0] = 1;
                blocks.push_back(p);
            }
        }
        volatile unsigned n = 0;
        for (;;) n = n + 1;
    }

    void render(std::size_t, std::size_t) override { print("spinning"); }
};

KORRIN_TILE_REGISTER_PLUGIN(SpinPlugin)
