-- Una pompa: solo l'intestazione per ora.
CSC Pompa VERSION 3
  STATUS RATIFIED BY D-2
  PURPOSE "da compilare: cosa fa la pompa"

END
