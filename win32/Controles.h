#pragma once

// The identifiers of the window's controls, as the window's tests find them too.

enum IdControle : int {
  ID_PageControl1 = 100,
  ID_TabSheet1,
  ID_TabSheet2,
  ID_lbProcesso,
  ID_ProgressBar1,
  ID_Label1,
  ID_DirectoryEdit1,
  ID_DirectoryEdit1Botao,
  ID_Label2,
  ID_DirectoryEdit2,
  ID_DirectoryEdit2Botao,
  ID_Label3,
  ID_FilenameEdit1,
  ID_BitBtn3,
  ID_Panel1,
  ID_BitBtn1,
  ID_BitBtn2,
};

// The window's class name, for FindWindowW.
#define CLASSE_JANELA L"TfrmPrincipal"
