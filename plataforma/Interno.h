#pragma once

// What the shared part of the platform layer asks of each system's own part.

namespace plataforma::interno {

// Ends this process at once, as if it had been killed: nothing is flushed, no handler runs.
[[noreturn]] void TerminaJa(int codigo);

}  // namespace plataforma::interno
