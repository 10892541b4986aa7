// The part of a PC that a hosted machine (POSIX, Windows, the simulated PC) emulates rather
// than has: the interrupt vectors and the addresses of the machine's own handlers, the
// Ctrl-Break checking state, the addresses the error report shows, the command line, the
// string storage and the extended error of the last failure. Each is also a host
// (platform/host_actions.hpp). No system call: what a machine does beyond keeping this state,
// it does in the hooks.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "platform/host_actions.hpp"
#include "platform/hosted/command_line.hpp"
#include "platform/hosted/gathered_output.hpp"
#include "platform/machine.hpp"

namespace tidyrun::hosted {

class HostedMachine : public Machine, public HostActions {
  public:
    /// AX=3300h: the Ctrl-Break checking state, as last set.
    std::uint8_t break_checking() final;
    /// AX=3301h: keeps the state; it checks nothing.
    void set_break_checking(std::uint8_t state) final;
    /// AH=35h: the vector as last set. At start the four vectors the core takes over point
    /// into the BIOS segment (F000h:1000h + the interrupt number); any other is 0000:0000.
    FarPointer interrupt_vector(std::uint8_t number) final;
    /// AH=25h: keeps the vector, then lets the machine react to it.
    void set_interrupt_vector(std::uint8_t number, FarPointer handler) final;
    /// 1000h:0100h + the kind of handler: an address that no vector holds at start.
    FarPointer handler_address(Handler which) final;
    /// There are no disk buffers of the machine's own to drop.
    void disk_reset() override {}
    std::uint16_t extended_error() final { return extended_error_; }
    /// A host keeps no DOS file table: the open-file identity check (names_open_file)
    /// tells which file a handle is.
    bool same_file_as_output(std::uint16_t) override { return false; }

    /// The tail of the command line given at construction.
    std::span<const std::uint8_t> command_tail() final { return line_.tail; }
    /// The request, the refusal and the first argument of the command line given.
    HostArguments host_arguments() const {
        return {line_.request, line_.refuses_other_tails, line_.first_argument};
    }
    std::span<std::uint8_t> string_storage() final { return storage_; }
    /// 0000h and the call's source line: stable for each call site, different for two.
    CodeAddress code_address(const void* return_address, std::uint32_t line) final;
    /// The machine is its own host.
    HostActions* host() final { return this; }

  protected:
    /// A machine whose command line and string storage size are given, with Ctrl-Break
    /// checking in break_checking at start.
    HostedMachine(CommandLine command_line, std::size_t string_storage_bytes,
                  std::uint8_t break_checking);
    ~HostedMachine() = default;

    /// Called by set_interrupt_vector once the vector is kept.
    virtual void interrupt_vector_set(std::uint8_t, FarPointer) {}
    /// Called by break_checking and set_break_checking once they have done their part.
    virtual void break_checking_read() {}
    virtual void break_checking_set(std::uint8_t) {}

    /// The vectors as kept, for a machine's tests to read back.
    const std::map<std::uint8_t, FarPointer>& vectors() const { return vectors_; }
    std::uint8_t break_checking_state() const { return break_checking_; }

    /// AH=40h on standard output gathered in output (redirected): a critical error of the
    /// device leaves its extended error.
    Outcome<std::uint16_t> write_gathered(GatheredOutput& output,
                                          std::span<const std::uint8_t> bytes) {
        Outcome<std::uint16_t> written = output.write(bytes);
        if (written.is_critical()) extended_error_ = output.extended_error();
        return written;
    }
    /// Commits what output gathered: written now, a critical error of the device given with
    /// its extended error left.
    Status commit_gathered(GatheredOutput& output);

    /// What AH=59h answers: the machine sets it at each failure.
    std::uint16_t extended_error_ = 0;

  private:
    CommandLine line_;
    std::vector<std::uint8_t> storage_;
    std::uint8_t break_checking_;
    std::map<std::uint8_t, FarPointer> vectors_;
};

} // namespace tidyrun::hosted
