#pragma once
// The user editor: one row of "BdRedUsuarios" edited in place (added, changed
// or deleted) with its rights, and the server's user kept in step with it.
#include <vector>

#include "console/FormBase.h"
#include "engine/components/ZDBSession.h"
#include "engine/components/ZDBTable.h"
#include "Button.h"
#include "CheckBox.h"
#include "DBCheckBox.h"
#include "DBEdit.h"
#include "DBLookupComboBox.h"
#include "DBMemo.h"
#include "ExtCtrls.h"
#include "GroupBox.h"
#include "platform/rtl/DataSource.h"

inline constexpr Integer UserEditEdit = 1;
inline constexpr Integer UserEditAdd = 2;
inline constexpr Integer UserEditDelete = 3;

struct TUserEditContext {
  TZDBTable* Users = nullptr;     // open, on its current row
  TZDBTable* Profiles = nullptr;  // open
  TZDBSession* Admin = nullptr;
  String LoginUser;  // the name typed at login
  const TAction* Action = nullptr;  // the command that opened the editor: its image is the window's icon
};

// True when the dialog ended with OK.
bool EditUser(const TUserEditContext& Context, Integer Mode);

class TFormEditarUsuario : public tFormBase {
 public:
  TFormEditarUsuario(TComponent* AOwner, const TUserEditContext& Context);
  ~TFormEditarUsuario() override;

  // Puts the row and the dialog in the mode's state (before showing).
  void Prepare(Integer Mode);
  Integer GetMode() const { return FMode; }
  bool ValidateUser();
  void DeleteUser();
  void ApplyRightsDependencies();
  void UpdateOkButton();
  bool CloseQuery() override;

  TDataSource *DsUsuarios, *DsPrivilegios;
  TPanel* PanelDatos;
  TDBEdit *edUsuario, *edPassword, *edNombre, *edIp;
  TDBMemo* mNotas;
  TGroupBox *gbDerechos, *gbConexion;
  TDBLookupComboBox* luPrivilegios;
  TDBCheckBox *chbAdmin, *chbCrear, *chbModificar, *chbEliminar, *chbBdsAux, *chbImprimir, *chbRegPropios,
      *chbExportar, *chbCambiarClave, *chbConexionFija;
  TCheckBox* chbMostrarPassword;
  TButton *BtnAceptar, *BtnCancelar;

 protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;

 private:
  void BuildDataSources(const TUserEditContext& Context);
  void BuildUserFields();
  void BuildRights();
  void BuildConnection();
  void BuildNotesAndButtons();
  void MakeLabel(const String& Name, const String& Caption, Integer Left, Integer Top, TWinControl* Parent);
  // An edit of the user row's Field.
  TDBEdit* MakeFieldEdit(const String& Name, const char* Field, Integer Left, Integer Top, Integer Width,
                         TWinControl* Parent);
  bool Editing() const;
  void SetFlag(const char* Name, bool Value);
  void RightClick(TDBCheckBox* Box);
  void ProfileChosen();
  void ApplyFixedComputer(bool Focus);
  void StoreProfile();
  void OkClick();
  void ShowError(const String& Text);
  // The row's values as the dialog showed them first.
  std::vector<String> RowValues() const;

  TUserEditContext FContext;
  Integer FMode = 0;
  Integer FAdministrators = 0;
  bool FWasAdministrator = false;
  bool FApplying = false;
  bool FApplyingProfile = false;
  std::vector<String> FShownValues;
};
