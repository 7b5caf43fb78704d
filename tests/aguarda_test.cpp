// The run's waits: work done on a thread of its own while the face goes on handling its events.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nucleo/comum/Aguarda.h"
#include "nucleo/comum/ComPrazo.h"

namespace {

using namespace std::chrono_literals;

// A face that cannot sleep until woken: it is pumped again and again while the work lasts.
class FaceQueBombeia : public nucleo::VistaAtualizacao {
 public:
  void PosicionaBarra(int) override {}
  void MostraTexto(std::u16string_view) override {}
  void Bombeia() override {
    ++bombeadas;
    EXPECT_EQ(std::this_thread::get_id(), dona);
  }
  std::thread::id dona = std::this_thread::get_id();
  int bombeadas = 0;
};

// A face that sleeps in Espera until Desperta is called, as the windows do.
class FaceQueDorme : public FaceQueBombeia {
 public:
  bool Espera() override {
    std::unique_lock<std::mutex> guarda(trava_);
    acordou_.wait(guarda, [&] { return acordada_; });
    acordada_ = false;
    ++esperas;
    return true;
  }
  void Desperta() override {
    const std::lock_guard<std::mutex> guarda(trava_);
    acordada_ = true;
    acordou_.notify_all();
  }
  int esperas = 0;

 private:
  std::mutex trava_;
  std::condition_variable acordou_;
  bool acordada_ = false;
};

TEST(Aguarda, TrabalhoForaDaFaceQueSegueBombeando) {
  FaceQueBombeia face;
  std::thread::id executor;
  const int resposta = nucleo::Aguarda(face, [&] {
    executor = std::this_thread::get_id();
    std::this_thread::sleep_for(200ms);
    return 42;
  });
  EXPECT_EQ(resposta, 42);
  EXPECT_NE(executor, face.dona);
  // Every 10 ms or so while the work slept: far more than once.
  EXPECT_GT(face.bombeadas, 3);
}

// A face that sleeps is woken by the work midway and at its end, and the last turn sees what the
// work did last; the work's result may be a type without a default value.
TEST(Aguarda, FaceQueDormeAcordaACadaAvisoEVeOFim) {
  FaceQueDorme face;
  std::atomic<int> passo{0};
  std::vector<int> vistos;
  struct SemPadrao {
    explicit SemPadrao(int v) : valor(v) {}
    int valor;
  };
  const SemPadrao fim = nucleo::Aguarda(
      face,
      [&](const std::function<void()>& acorda) {
        for (int i = 1; i <= 3; ++i) {
          std::this_thread::sleep_for(30ms);
          passo = i;
          acorda();
        }
        return SemPadrao(7);
      },
      [&] {
        EXPECT_EQ(std::this_thread::get_id(), face.dona);
        vistos.push_back(passo.load());
      });
  EXPECT_EQ(fim.valor, 7);
  ASSERT_FALSE(vistos.empty());
  EXPECT_EQ(vistos.back(), 3);
  EXPECT_TRUE(std::is_sorted(vistos.begin(), vistos.end()));
  // Never woken for nothing: at most one wait per notice and one for the end.
  EXPECT_LE(face.esperas, 4);
  EXPECT_GE(face.esperas, 1);
}

// A latch the test opens: what a call on a share that stopped answering waits for.
struct Tranca {
  std::mutex trava;
  std::condition_variable aberta;
  bool aberto = false;
  void Abre() {
    const std::lock_guard<std::mutex> guarda(trava);
    aberto = true;
    aberta.notify_all();
  }
  void Espera() {
    std::unique_lock<std::mutex> guarda(trava);
    aberta.wait(guarda, [&] { return aberto; });
  }
};

// Work that never answers is given up at its deadline, on either kind of face (the sleeping one is
// woken though the work says nothing); the face is gone long before the work ends, and the work
// then finds it was given up, with what it owns still there.
TEST(AguardaComPrazo, DesisteDeQuemNaoRespondeEOAbandonaSemDano) {
  for (const bool dorme : {false, true}) {
    SCOPED_TRACE(dorme ? "face that sleeps" : "face that pumps");
    const auto tranca = std::make_shared<Tranca>();
    const auto viuDesistencia = std::make_shared<std::atomic<int>>(-1);
    const auto inicio = std::chrono::steady_clock::now();
    {
      auto face = dorme ? std::unique_ptr<FaceQueBombeia>(new FaceQueDorme)
                        : std::make_unique<FaceQueBombeia>();
      const auto resposta = nucleo::AguardaComPrazo(
          *face,
          [tranca, viuDesistencia, dono = std::string(1000, 'x')](nucleo::Andamento& andamento) {
            tranca->Espera();
            *viuDesistencia = andamento.Desistiu() ? 1 : 0;
            return dono.size();
          },
          std::chrono::seconds(1));
      EXPECT_FALSE(resposta.has_value());
      EXPECT_GE(std::chrono::steady_clock::now() - inicio, 1s);
      // About every quarter of a second, or every 10 ms for the face that cannot sleep.
      EXPECT_GE(face->bombeadas, 3);
    }
    tranca->Abre();
    for (int i = 0; i < 500 && *viuDesistencia < 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(viuDesistencia->load(), 1);
  }
}

// Signs of life keep the work going past the deadline, each one counting from itself; the face sees
// each new percentage, and the answer is the work's.
TEST(AguardaComPrazo, SinaisDeVidaAdiamOPrazo) {
  FaceQueDorme face;
  std::vector<int> vistos;
  const auto resposta = nucleo::AguardaComPrazo(
      face,
      [](nucleo::Andamento& andamento) {
        for (int i = 1; i <= 8; ++i) {
          std::this_thread::sleep_for(100ms);
          andamento.percentual = i;
          andamento.Sinal(true);
        }
        return 7;
      },
      [&](const nucleo::Andamento& andamento) {
        if (vistos.empty() || vistos.back() != andamento.percentual) {
          vistos.push_back(andamento.percentual);
        }
        return andamento.SemSinalHa() < 400ms;
      });
  ASSERT_TRUE(resposta.has_value());
  EXPECT_EQ(*resposta, 7);
  ASSERT_FALSE(vistos.empty());
  EXPECT_EQ(vistos.back(), 8);
  EXPECT_TRUE(std::is_sorted(vistos.begin(), vistos.end()));
}

}  // namespace
