-- CSC created by vorn new. It is filled in by hand; vorn check checks the form.
-- Without STATUS RATIFIED no line is part of the contract: it is pending approval until the operator approves it.

CSC Pump VERSION 0.1
  STATUS HYPOTHESIS
  PURPOSE "to be filled in: in one sentence, what Pump is responsible for"

  -- Inputs and outputs (uncomment and fill in):
  -- CAPABILITY Name(parameter: Type)        what can be requested
  -- EVENT IN   name(parameter: Type)        what arrives from outside
  -- EVENT OUT  name(parameter: Type)        what goes out
  -- STATE      name : Type INITIAL value    what is visible from outside

  -- Guarantees in words:
  -- GUARANTEE g1: VERBAL "what it guarantees"
  --               VERIFY BY JUDGEMENT "who judges, and on what"
END
