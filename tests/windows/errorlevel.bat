@ECHO OFF
REM Calls tidyrun as the batch files written for the DOS program do, and goes the way its
REM exit code says: IF ERRORLEVEL N holds for N and every code above it. The first ECHO
REM tells the exact code; ECHO, IF and GOTO leave ERRORLEVEL as it is.
tidyrun >REPORT
ECHO errorlevel %ERRORLEVEL%
IF ERRORLEVEL 255 GOTO FAILED
IF ERRORLEVEL 1 GOTO NOLIST
ECHO ok
GOTO END
:FAILED
ECHO failed
GOTO END
:NOLIST
ECHO nolist
:END
