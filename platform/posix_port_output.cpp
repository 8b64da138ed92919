// Thin calls into ppdev's ioctls and libgpiod's v1 API. The choice of lines is output_lines'.
#include "platform/posix_port_output.h"

#include <fcntl.h>
#include <gpiod.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

namespace {
// How the lines show in the kernel's list of who holds them (gpioinfo).
constexpr char kConsumer[] = "redo-velto-server";

// Reads errno, so it must run before any call that could overwrite it.
std::string lastError() {
  return std::strerror(errno);
}

// Lets openPortOutput hand back an object even when nothing can be switched, so its caller never
// meets a null pointer.
class NoPortOutput : public PortOutputDevice {
 public:
  bool available() const override { return false; }
  void write(std::uint16_t, std::uint16_t) override {}
  std::string describe() const override { return "none"; }
};

class ParallelPort : public PortOutputDevice {
 public:
  // Takes over a descriptor that is already open and claimed. The destructor gives up the claim
  // and then closes it, which is why copying is deleted: a second owner would do both again.
  ParallelPort(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ParallelPort(const ParallelPort&) = delete;
  ParallelPort& operator=(const ParallelPort&) = delete;
  ~ParallelPort() override {
    ::ioctl(fd_, PPRELEASE);
    ::close(fd_);
  }
  bool available() const override { return true; }
  void write(std::uint16_t, std::uint16_t value) override {
    // The port number is ignored, as the device was chosen at opening, and only the low eight bits
    // go out: 0x1FF writes 0xFF.
    unsigned char data = static_cast<unsigned char>(value & 0xFF);
    ::ioctl(fd_, PPWDATA, &data);
  }
  std::string describe() const override { return path_; }

 private:
  int fd_;
  std::string path_;
};

class GpioOutputs : public PortOutputDevice {
 public:
  GpioOutputs() = default;
  GpioOutputs(const GpioOutputs&) = delete;
  GpioOutputs& operator=(const GpioOutputs&) = delete;
  ~GpioOutputs() override {
    // Lines go before their chips, because closing a chip frees the line objects that bits_ points
    // to.
    for (auto& bit : bits_) ::gpiod_line_release(bit.line);
    for (auto& chip : chips_) ::gpiod_chip_close(chip.second);
  }
  bool available() const override { return true; }
  void write(std::uint16_t, std::uint16_t value) override {
    // Every mapped line is set on each write, one after the other. With value 5 (binary 101), the
    // lines of bits 0 and 2 go to 1 and that of bit 1 to 0; bits without a line are dropped.
    for (auto& bit : bits_) ::gpiod_line_set_value(bit.line, (value >> bit.index) & 1);
  }
  std::string describe() const override { return description_; }

  // Requests output `index`'s line; false with the reason in `why`.
  bool request(int index, const GpioLine& name, std::string& why) {
    const std::string lineName = gpioLineName(name);
    // A reference into the map, so a chip opened here is stored at once and later outputs on the
    // same chip reuse it.
    gpiod_chip*& chip = chips_[name.chip];
    if (chip == nullptr) chip = ::gpiod_chip_open_by_name(name.chip.c_str());
    if (chip == nullptr) {
      // Takes out the null entry made by the lookup, or the destructor would close a null chip.
      // The reference is dead from here on.
      chips_.erase(name.chip);
      why = lineName + ": the chip does not open: " + lastError();
      return false;
    }
    gpiod_line* line = ::gpiod_chip_get_line(chip, name.offset);
    if (line == nullptr) {
      why = lineName + ": no such line on the chip: " + lastError();
      return false;
    }
    // The line starts at 0 as soon as it is held, before the first write.
    if (::gpiod_line_request_output(line, kConsumer, 0) != 0) {
      why = lineName + ": the line cannot be had as an output: " + lastError();
      return false;
    }
    // Recorded only once the request went through, so the destructor releases just the lines held
    // here.
    bits_.push_back({index, line});
    description_ +=
        (description_.empty() ? "output" : " output") + std::to_string(index + 1) + "=" + lineName;
    return true;
  }

 private:
  struct Bit {
    int index;  // the bit of the written value
    gpiod_line* line;
  };
  std::map<std::string, gpiod_chip*> chips_;
  std::vector<Bit> bits_;
  std::string description_;
};
}  // namespace

std::unique_ptr<PortOutputDevice> openParallelPort(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    why = path + ": does not open: " + lastError();
    return nullptr;
  }
  // ppdev accepts data only from a descriptor that has claimed the port; a path that is no
  // parallel port fails here too.
  if (::ioctl(fd, PPCLAIM) != 0) {
    // The reason is put together before close(), which may change errno.
    why = path + ": no parallel port to claim: " + lastError();
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<ParallelPort>(fd, path);
}

std::unique_ptr<PortOutputDevice> openGpioOutputs(const OutputLines& lines, std::string& why) {
  if (!lines.any()) {
    why = "no output is mapped to a GPIO line";
    return nullptr;
  }
  auto outputs = std::make_unique<GpioOutputs>();
  for (int index = 0; index < kOutputBits; ++index) {
    const auto& line = lines.bits[index];
    // All or nothing: one line refused gives null, and the destructor of outputs releases those
    // already requested. Unmapped bits are skipped.
    if (line && !outputs->request(index, *line, why)) return nullptr;
  }
  return outputs;
}

std::unique_ptr<PortOutputDevice> noPortOutput() {
  return std::make_unique<NoPortOutput>();
}

// Tries the parallel port, then the GPIO lines, then settles for no output. Each device tried in
// vain leaves its reason in passedOver: one entry when no line is mapped, two when the lines fail
// as well.
std::unique_ptr<PortOutputDevice> openPortOutput(const std::string& parallelPath,
                                                 const OutputLines& lines,
                                                 std::vector<std::string>& passedOver) {
  std::string why;
  if (auto port = openParallelPort(parallelPath, why)) return port;
  passedOver.push_back(why);
  if (!lines.any()) return noPortOutput();
  if (auto outputs = openGpioOutputs(lines, why)) return outputs;
  passedOver.push_back(why);
  return noPortOutput();
}
