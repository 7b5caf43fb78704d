// A write refused while the old settings file is there: the old file stays whole. On Linux an
// immutable directory refuses new files even to root, which permission bits do not.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Plataforma.h"
#include "Temporario.h"

namespace {

class DiretorioImutavel {
 public:
  explicit DiretorioImutavel(const std::filesystem::path& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    int flags = 0;
    marcado_ = fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
               (flags |= FS_IMMUTABLE_FL, ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
  }
  DiretorioImutavel(const DiretorioImutavel&) = delete;
  DiretorioImutavel& operator=(const DiretorioImutavel&) = delete;
  ~DiretorioImutavel() {
    int flags = 0;
    if (marcado_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  bool Marcado() const { return marcado_; }

 private:
  int fd_;
  bool marcado_ = false;
};

TEST(Perfil, GravacaoRecusadaDeixaOArquivoAntigoInteiro) {
  DiretorioTemporario dir;
  const auto arquivo = dir / "Dorvantel.ini";
  const std::string antes = "[Parametro]\r\nServidor=velho\r\nLocal=L\r\n";
  EscreveBytes(arquivo, antes);
  {
    DiretorioImutavel imutavel(dir.caminho());
    if (!imutavel.Marcado()) GTEST_SKIP() << "this file system cannot mark a directory immutable";
    const auto resultado = plataforma::GravaPerfil(arquivo, u"Parametro", u"Servidor", u"novo");
    ASSERT_FALSE(resultado);
    EXPECT_FALSE(resultado.erro().descricao.empty());
  }
  EXPECT_EQ(LeBytes(arquivo), antes);
  EXPECT_EQ(Entradas(dir.caminho()), 1u);
}

}  // namespace
