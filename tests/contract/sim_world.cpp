// The simulated PC as a contract-test world: drive C: with the tree at its root.
#include "platform/sim/sim_machine.hpp"
#include "tests/contract/file_world.hpp"

namespace tidyrun::test {

namespace {

// Sets up files directly in the simulated machine's tree, without going through the DOS calls
// under test. That tree takes full paths, so each method puts root() before the relative one.
class SimWorld final : public FileWorld {
  public:
    Machine& machine() override { return machine_; }
    std::string root() override { return "C:\\"; }
    void make_file(const std::string& path, const std::string& contents) override {
        machine_.files.add_file(root() + path, contents);
    }
    void make_read_only_file(const std::string& path) override {
        machine_.files.add_file(root() + path, "", attribute::read_only);
    }
    void make_hidden_file(const std::string& path) override {
        // The attribute alone hides the file; its name stays as given, with no dot added.
        machine_.files.add_file(root() + path, "", attribute::hidden);
    }
    void make_directory(const std::string& path) override {
        machine_.files.add_directory(root() + path);
    }
    bool exists(const std::string& path) override { return machine_.files.exists(root() + path); }
    std::string name() const override { return "sim"; }

  private:
    // Held by value, so the whole tree goes away with the world.
    sim::SimMachine machine_;
};

} // namespace

std::unique_ptr<FileWorld> make_sim_world() {
    return std::make_unique<SimWorld>();
}

} // namespace tidyrun::test
