@ECHO OFF
REM Loads the resident player, runs the show, and takes the player out of memory again.
DEMOVT
IF ERRORLEVEL 1 GOTO END
DEMO
DEMOVT /U
:END
