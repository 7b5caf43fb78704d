#pragma once

// Identifiers of the Windows resources in Atualizador.rc.
#define IDI_APLICACAO 1
#define IDI_JANELA 2
