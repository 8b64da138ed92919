@echo off
rem Copies the page files of Redo-Velto Server (a, c and s, in the folder "pages" beside this
rem script) to the root of drive C:, where Project1.exe reads them at every request. A page file
rem that is already there is kept as it is: this script never overwrites a page.
setlocal
set "from=%~dp0pages"
set copied=0
set kept=0
set failed=0
set broken=
for %%p in (a c s) do call :install %%p
echo.
echo Page files: %copied% copied, %kept% kept, %failed% failed.
if %failed% gtr 0 exit /b 1
exit /b 0

:install
if exist "C:\%1" (
  echo C:\%1 is already there: kept as it is.
  set /a kept+=1
  goto :eof
)
if not exist "%from%\%1" (
  echo %from%\%1 is missing: unzip the whole zip, then run this again.
  set /a failed+=1
  goto :eof
)
copy /b "%from%\%1" "C:\%1" >nul 2>nul
if errorlevel 1 set broken=1
if not exist "C:\%1" set broken=1
if defined broken (
  set broken=
  echo C:\%1 could not be written: only an administrator may write to the root of drive C:,
  echo so right-click install-pages.cmd and choose "Run as administrator".
  set /a failed+=1
  goto :eof
)
echo C:\%1 copied from %from%\%1
set /a copied+=1
goto :eof
