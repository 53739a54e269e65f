{ The cash link's settings file as the class library's own streaming writes and reads it:
  the same two classes with the same published properties, defaults and enumeration names,
  streamed by WriteComponentResFile and ReadComponentResFile. Built by the cashcfg_oracle
  script with Free Pascal; it checks the driver's reader and writer from outside.
    cashcfg_oracle write FILE   writes a sample set (values of every kind and size)
    cashcfg_oracle dump FILE    reads FILE strictly and prints it as cashcfgtool dump does }
program cashcfg_oracle;
{$mode objfpc}{$H+}
{$codepage cp1251}
uses Classes, SysUtils;

type
  TCashControlMode = (cmCommonParams, cmPortParams);
  TNetProtocol = (npUDP, npTCP);
  TCashControlProtocol = (cpCashControl, cpPOSControl);

  TCashParam = class(TComponent)
  private
    FPort, FHost, FCaption: AnsiString;
    FPassword: Integer;
    FNetProtocol: TNetProtocol;
    FHeaderLineCount: Integer;
    FCashProtocol: TCashControlProtocol;
    FUseTextAsWareName: Boolean;
    FWareNameLineNumber: Integer;
  public
    constructor Create(AOwner: TComponent); override;
  published
    property Port: AnsiString read FPort write FPort;
    property Host: AnsiString read FHost write FHost;
    property Caption: AnsiString read FCaption write FCaption;
    property Password: Integer read FPassword write FPassword;
    property NetProtocol: TNetProtocol read FNetProtocol write FNetProtocol;
    property HeaderLineCount: Integer read FHeaderLineCount write FHeaderLineCount;
    property CashProtocol: TCashControlProtocol read FCashProtocol write FCashProtocol;
    property UseTextAsWareName: Boolean read FUseTextAsWareName write FUseTextAsWareName;
    property WareNameLineNumber: Integer read FWareNameLineNumber write FWareNameLineNumber;
  end;

  TCashParams = class(TComponent)
  private
    FMode: TCashControlMode;
    FEnabled: Boolean;
    FItemIndex: Integer;
  protected
    procedure GetChildren(Proc: TGetChildProc; Root: TComponent); override;
  published
    property Mode: TCashControlMode read FMode write FMode;
    property Enabled: Boolean read FEnabled write FEnabled;
    property ItemIndex: Integer read FItemIndex write FItemIndex;
  end;

constructor TCashParam.Create(AOwner: TComponent);
begin
  inherited Create(AOwner);
  FPort := '4000';
  FHost := '127.0.0.1';
  FPassword := 30;
  FNetProtocol := npTCP;
end;

procedure TCashParams.GetChildren(Proc: TGetChildProc; Root: TComponent);
var
  i: Integer;
begin
  for i := 0 to ComponentCount - 1 do Proc(Components[i]);
end;

function Hex(const s: AnsiString): AnsiString;
var
  i: Integer;
begin
  Result := '';
  for i := 1 to Length(s) do Result := Result + IntToHex(Ord(s[i]), 2);
end;

procedure WriteSample(const FileName: String);
var
  s: TCashParams;
  p: TCashParam;
begin
  s := TCashParams.Create(nil);
  s.Mode := cmPortParams;
  s.Enabled := True;
  s.ItemIndex := 300;
  p := TCashParam.Create(s);
  p.Caption := #$CE#$E1#$F9#$E8#$E5;  { "Общие" in Windows-1251 }
  p.Port := '4001';
  p.Host := '10.0.0.5';
  p.Password := 100000;
  p.NetProtocol := npUDP;
  p.HeaderLineCount := -200;
  p.CashProtocol := cpPOSControl;
  p.UseTextAsWareName := True;
  p.WareNameLineNumber := 3;
  p := TCashParam.Create(s);
  p.Caption := 'COM1';
  p := TCashParam.Create(s);
  p.Caption := 'COM2';
  p.Host := StringOfChar('h', 300);
  p.Password := -5;
  p.WareNameLineNumber := 70000;
  p := TCashParam.Create(s);
  p.Port := 'echo';
  WriteComponentResFile(FileName, s);
  s.Free;
end;

procedure Dump(const FileName: String);
var
  s: TCashParams;
  p: TCashParam;
  i: Integer;
begin
  s := TCashParams.Create(nil);
  ReadComponentResFile(FileName, s);
  WriteLn(Format('Mode=%d Enabled=%d ItemIndex=%d Count=%d',
    [Ord(s.Mode), Ord(s.Enabled), s.ItemIndex, s.ComponentCount]));
  for i := 0 to s.ComponentCount - 1 do
  begin
    p := s.Components[i] as TCashParam;
    WriteLn(Format('Port=%s Host=%s Caption=%s Password=%d NetProtocol=%d HeaderLineCount=%d ' +
      'CashProtocol=%d UseTextAsWareName=%d WareNameLineNumber=%d',
      [Hex(p.Port), Hex(p.Host), Hex(p.Caption), p.Password, Ord(p.NetProtocol), p.HeaderLineCount,
       Ord(p.CashProtocol), Ord(p.UseTextAsWareName), p.WareNameLineNumber]));
  end;
  s.Free;
end;

begin
  RegisterClass(TCashParam);
  try
    if (ParamCount = 2) and (ParamStr(1) = 'write') then WriteSample(ParamStr(2))
    else if (ParamCount = 2) and (ParamStr(1) = 'dump') then Dump(ParamStr(2))
    else
    begin
      WriteLn(StdErr, 'usage: cashcfg_oracle write FILE | dump FILE');
      Halt(2);
    end;
  except
    on E: Exception do
    begin
      WriteLn(StdErr, 'cashcfg_oracle: ', E.ClassName, ': ', E.Message);
      Halt(1);
    end;
  end;
end.
