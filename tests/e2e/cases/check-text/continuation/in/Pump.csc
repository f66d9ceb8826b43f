-- Statements over several lines.
CSC Pump VERSION 1
  PURPOSE "p"
  GUARANTEE g1: ALWAYS (running
      AND level > 10)
  GUARANTEE g2: VERBAL "never dry"
      VERIFY BY JUDGEMENT "the engineer"
  STATE running : Boolean INITIAL false
  VERIFY BY INSPECTION "alone"
  DEFINE d := a,
  TYPE T := Integer

END
