#include "Sistema.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

bool EmWindows() { return false; }
bool EmWine() { return false; }

std::optional<std::vector<std::u16string>> ArgumentosDoWindows(std::u16string_view /*linha*/) {
  return std::nullopt;
}

std::optional<unsigned> UsuarioComum() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* ninguem = ::getpwnam("nobody");
  return ninguem != nullptr ? std::optional<unsigned>(ninguem->pw_uid) : std::nullopt;
}

void EntregaAoUsuario(const std::filesystem::path& caminho) {
  const auto usuario = UsuarioComum();
  if (!usuario) return;
  [[maybe_unused]] const int dono = ::lchown(caminho.c_str(), *usuario, *usuario);
  if (!std::filesystem::is_directory(caminho)) return;
  for (const auto& item : std::filesystem::directory_iterator(caminho)) {
    [[maybe_unused]] const int deste = ::lchown(item.path().c_str(), *usuario, *usuario);
  }
}

std::string MaquinaDoSistema() {
  utsname nomes{};
  return ::uname(&nomes) == 0 ? nomes.nodename : "";
}

std::string UsuarioDoSistema() {
  const passwd* registro = ::getpwuid(::geteuid());
  return registro != nullptr ? registro->pw_name : "";
}

std::shared_ptr<void> SeguraTravaDoLog(const std::filesystem::path& log) {
  const int fd = ::open(log.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct flock trava {};
  trava.l_type = F_WRLCK;
  trava.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &trava) != 0) {
    ::close(fd);
    return nullptr;
  }
  struct Segura {
    explicit Segura(int a) : alca(a) {}
    Segura(const Segura&) = delete;
    Segura& operator=(const Segura&) = delete;
    ~Segura() { ::close(alca); }
    int alca;
  };
  return std::make_shared<Segura>(fd);
}
